-- API keys of programs, webhooks and their invocations. A key is kept only as its SHA-256 and a
-- display form (first characters, then asterisks); a webhook's signing secret is sealed.
CREATE TABLE api_keys (
    seq INTEGER PRIMARY KEY,
    aggregate_id TEXT NOT NULL UNIQUE,
    tenant_id TEXT NOT NULL REFERENCES tenants (aggregate_id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    value_hash TEXT NOT NULL UNIQUE,
    value_display TEXT NOT NULL,
    role TEXT NOT NULL,
    processing_business_unit_id TEXT REFERENCES business_units (aggregate_id) ON DELETE SET NULL,
    authorized_business_unit_ids TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX api_keys_by_tenant ON api_keys (tenant_id, seq);

CREATE TABLE webhooks (
    seq INTEGER PRIMARY KEY,
    aggregate_id TEXT NOT NULL UNIQUE,
    tenant_id TEXT NOT NULL REFERENCES tenants (aggregate_id) ON DELETE CASCADE,
    url TEXT NOT NULL,
    event_names TEXT NOT NULL,
    business_unit_ids TEXT NOT NULL,
    sealed_secret TEXT NOT NULL,
    secret_display TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX webhooks_by_tenant ON webhooks (tenant_id, seq);

CREATE TABLE webhook_invocations (
    seq INTEGER PRIMARY KEY,
    aggregate_id TEXT NOT NULL UNIQUE,
    webhook_id TEXT NOT NULL REFERENCES webhooks (aggregate_id) ON DELETE CASCADE,
    tenant_id TEXT NOT NULL,
    event_name TEXT NOT NULL,
    payload TEXT NOT NULL,
    created_at TEXT NOT NULL,
    last_invoked_at TEXT,
    number_of_invocations INTEGER NOT NULL DEFAULT 0,
    last_response_code INTEGER,
    last_error TEXT,
    successful INTEGER NOT NULL DEFAULT 0,
    -- Unix seconds of the next automatic attempt; null once delivered or given up.
    next_attempt_at INTEGER
);
CREATE INDEX webhook_invocations_by_webhook ON webhook_invocations (webhook_id, seq);
CREATE INDEX webhook_invocations_due ON webhook_invocations (next_attempt_at)
    WHERE next_attempt_at IS NOT NULL;

-- How far the document events have been turned into invocations; events before the first start
-- of this version are history, not news.
CREATE TABLE webhook_event_cursor (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    last_event_seq INTEGER NOT NULL
);
INSERT INTO webhook_event_cursor (id, last_event_seq)
    SELECT 1, COALESCE(MAX(seq), 0) FROM received_invoice_events;
