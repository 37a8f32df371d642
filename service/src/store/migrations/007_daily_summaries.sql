-- The last day each tenant's daily summary was sent for (YYYY-MM-DD in the tenant's time zone),
-- so that a restart neither sends a day twice nor skips one.
CREATE TABLE daily_summaries (
    tenant_id TEXT PRIMARY KEY REFERENCES tenants (aggregate_id) ON DELETE CASCADE,
    last_day TEXT NOT NULL,
    sent_at TEXT NOT NULL
);
