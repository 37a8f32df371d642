-- Local stand-ins for outside systems: the Minimax accounting service and the company register.
CREATE TABLE minimax_accounts (
    username TEXT PRIMARY KEY,
    password_hash TEXT NOT NULL
);

CREATE TABLE minimax_organisations (
    organization_id INTEGER PRIMARY KEY,
    account_username TEXT NOT NULL REFERENCES minimax_accounts (username) ON DELETE CASCADE,
    organization_name TEXT NOT NULL,
    api_access INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE minimax_suppliers (
    customer_id INTEGER PRIMARY KEY AUTOINCREMENT,
    organization_id INTEGER NOT NULL REFERENCES minimax_organisations (organization_id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    tax_number TEXT NOT NULL,
    street_and_number TEXT NOT NULL DEFAULT '',
    postal_code TEXT NOT NULL DEFAULT '',
    city TEXT NOT NULL DEFAULT '',
    country_code TEXT NOT NULL DEFAULT '',
    currency_code TEXT NOT NULL DEFAULT ''
);

CREATE TABLE company_register (
    country_code TEXT NOT NULL,
    vat_id TEXT NOT NULL,
    name TEXT NOT NULL,
    address TEXT NOT NULL,
    city TEXT NOT NULL,
    postal_code TEXT NOT NULL,
    PRIMARY KEY (country_code, vat_id)
);

-- What clients send for diagnosis.
CREATE TABLE uploaded_logs (
    seq INTEGER PRIMARY KEY,
    tenant_id TEXT,
    user_id TEXT,
    received_at TEXT NOT NULL,
    body TEXT NOT NULL
);

CREATE TABLE crash_reports (
    seq INTEGER PRIMARY KEY,
    project_id INTEGER NOT NULL,
    event_id TEXT,
    received_at TEXT NOT NULL,
    event TEXT NOT NULL
);
