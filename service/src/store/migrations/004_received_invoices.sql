-- Received invoices, their events and the answers of submissions made with an idempotency key.
-- Files are not in the database: `*_key` columns name content-addressed files of the data folder.
CREATE TABLE received_invoices (
    seq INTEGER PRIMARY KEY,
    aggregate_id TEXT NOT NULL UNIQUE,
    tenant_id TEXT NOT NULL REFERENCES tenants (aggregate_id) ON DELETE CASCADE,
    business_unit_id TEXT NOT NULL REFERENCES business_units (aggregate_id) ON DELETE CASCADE,
    status TEXT NOT NULL CHECK (status IN ('CREATED', 'EXTRACTION_IN_PROGRESS', 'EXTRACTION_FINISHED',
        'EXTRACTION_FAILED', 'WAITING_REVIEW', 'IN_REVIEW', 'CONFIRMED', 'IN_EXPORT', 'EXPORTED',
        'EXPORT_ERROR', 'REJECTED', 'MERGED')),
    version INTEGER NOT NULL DEFAULT 1,
    original_file_name TEXT NOT NULL,
    original_key TEXT NOT NULL,
    original_media_type TEXT NOT NULL,
    file_key TEXT,
    adjusted_file_key TEXT,
    batch INTEGER NOT NULL DEFAULT 0,
    source TEXT NOT NULL,
    document_type_name TEXT,
    recognition_type TEXT,
    received_details TEXT,
    text_blocks TEXT,
    details TEXT,
    is_proforma INTEGER NOT NULL DEFAULT 0,
    processed_by TEXT,
    extraction_failed INTEGER NOT NULL DEFAULT 0,
    supplier_name TEXT,
    supplier_vat_id TEXT,
    invoice_number TEXT,
    lock_holder TEXT,
    lock_taken_at INTEGER,
    status_before_lock TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX received_invoices_by_tenant ON received_invoices (tenant_id, seq);
CREATE INDEX received_invoices_by_unit_status ON received_invoices (business_unit_id, status, seq);
CREATE INDEX received_invoices_by_status ON received_invoices (status, seq);
CREATE INDEX received_invoices_by_number ON received_invoices (tenant_id, supplier_vat_id, invoice_number);

CREATE TABLE received_invoice_events (
    seq INTEGER PRIMARY KEY,
    event_id TEXT NOT NULL UNIQUE,
    entity_id TEXT NOT NULL REFERENCES received_invoices (aggregate_id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    event_time TEXT NOT NULL,
    modified_by TEXT,
    version INTEGER NOT NULL,
    event_json TEXT NOT NULL
);
CREATE INDEX received_invoice_events_by_entity ON received_invoice_events (entity_id, seq);

CREATE TABLE submissions (
    user_id TEXT NOT NULL,
    idempotency_key TEXT NOT NULL,
    request_hash TEXT NOT NULL,
    answer TEXT NOT NULL,
    created_at TEXT NOT NULL,
    PRIMARY KEY (user_id, idempotency_key)
);
