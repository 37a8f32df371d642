-- Sign-in state. Refresh tokens, codes and challenge sessions are kept only as SHA-256 digests.
CREATE TABLE sessions (
    origin_jti TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users (aggregate_id) ON DELETE CASCADE,
    refresh_token_hash TEXT NOT NULL UNIQUE,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    revoked_at INTEGER
);

CREATE TABLE one_time_codes (
    user_id TEXT NOT NULL REFERENCES users (aggregate_id) ON DELETE CASCADE,
    purpose TEXT NOT NULL CHECK (purpose IN ('confirm_sign_up', 'reset_password')),
    code_hash TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (user_id, purpose)
);

CREATE TABLE auth_challenges (
    session_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users (aggregate_id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL
);

CREATE TABLE authorization_requests (
    id_hash TEXT PRIMARY KEY,
    redirect_uri TEXT NOT NULL,
    state TEXT NOT NULL,
    code_challenge TEXT NOT NULL,
    provider TEXT NOT NULL,
    scope TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);

CREATE TABLE authorization_codes (
    code_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users (aggregate_id) ON DELETE CASCADE,
    redirect_uri TEXT NOT NULL,
    code_challenge TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    used_at INTEGER,
    origin_jti TEXT
);
