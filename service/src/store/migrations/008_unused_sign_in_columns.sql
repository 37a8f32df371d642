-- Wrong passwords are throttled in memory by the identity stand-in; these counters were never read.
ALTER TABLE users DROP COLUMN failed_sign_ins;
ALTER TABLE users DROP COLUMN locked_until;
