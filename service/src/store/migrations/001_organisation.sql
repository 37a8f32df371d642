-- Tenants, their business units and their users. Configuration objects are kept as JSON text;
-- secrets of outside systems (Minimax password, Azure client secret) are sealed, never plain.
CREATE TABLE tenants (
    seq INTEGER PRIMARY KEY,
    aggregate_id TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    language TEXT NOT NULL CHECK (language IN ('sl', 'en')),
    integration_type TEXT NOT NULL CHECK (integration_type IN ('ESLOG', 'MINIMAX', 'INFOR')),
    import_configuration TEXT,
    import_secret TEXT,
    export_configuration TEXT,
    processing_configuration TEXT,
    setup_completed INTEGER NOT NULL DEFAULT 0,
    reject_incomplete_documents INTEGER NOT NULL DEFAULT 0,
    auto_confirm_eslog_invoices INTEGER NOT NULL DEFAULT 0,
    notification_configuration TEXT NOT NULL,
    developer_mode INTEGER NOT NULL DEFAULT 0,
    profile TEXT,
    vat_id TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    owner_email TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

-- Which company sign-in serves which e-mail domain.
CREATE TABLE identity_providers (
    email_domain TEXT PRIMARY KEY COLLATE NOCASE,
    name TEXT NOT NULL,
    tenant_id TEXT NOT NULL REFERENCES tenants (aggregate_id) ON DELETE CASCADE
);

CREATE TABLE business_units (
    seq INTEGER PRIMARY KEY,
    aggregate_id TEXT NOT NULL UNIQUE,
    tenant_id TEXT NOT NULL REFERENCES tenants (aggregate_id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    ident TEXT NOT NULL DEFAULT '',
    vat_id TEXT,
    integration_type TEXT NOT NULL CHECK (integration_type IN ('ESLOG', 'MINIMAX', 'INFOR')),
    inbox_email TEXT UNIQUE COLLATE NOCASE,
    read_inbox INTEGER NOT NULL DEFAULT 1,
    extract_line_items INTEGER NOT NULL DEFAULT 0,
    import_configuration TEXT,
    export_configuration TEXT,
    processing_configuration TEXT,
    notification_configuration TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX business_units_by_tenant ON business_units (tenant_id, seq);

CREATE TABLE users (
    seq INTEGER PRIMARY KEY,
    aggregate_id TEXT NOT NULL UNIQUE,
    tenant_id TEXT NOT NULL REFERENCES tenants (aggregate_id) ON DELETE CASCADE,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    role TEXT NOT NULL CHECK (role IN ('BU_READ_ONLY_USER', 'BU_USER', 'BU_ADMIN', 'TENANT_ADMIN', 'ADMIN')),
    authorized_business_unit_ids TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    locale TEXT NOT NULL DEFAULT 'sl',
    password_hash TEXT NOT NULL,
    account_status TEXT NOT NULL CHECK (account_status IN ('UNCONFIRMED', 'CONFIRMED', 'FORCE_CHANGE_PASSWORD')),
    password_set_at INTEGER NOT NULL,
    failed_sign_ins INTEGER NOT NULL DEFAULT 0,
    locked_until INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX users_by_tenant ON users (tenant_id, seq);
