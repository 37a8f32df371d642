-- What tenants pay for: one row per document when it is received, with its pages. Kept apart from
-- the received invoices so that usage outlives a deleted business unit (no reference to it).
CREATE TABLE document_usage (
    seq INTEGER PRIMARY KEY,
    tenant_id TEXT NOT NULL REFERENCES tenants (aggregate_id) ON DELETE CASCADE,
    business_unit_id TEXT NOT NULL,
    document_id TEXT NOT NULL UNIQUE,
    received_at INTEGER NOT NULL, -- milliseconds since the epoch, UTC
    pages INTEGER NOT NULL CHECK (pages >= 0)
);
-- Cover the analytics queries: a tenant's time range, or one unit's, summing pages.
CREATE INDEX document_usage_by_tenant_time ON document_usage (tenant_id, received_at, business_unit_id, pages);
CREATE INDEX document_usage_by_unit_time ON document_usage (tenant_id, business_unit_id, received_at, pages);

-- Days and months of usage are counted in the tenant's own time zone (an IANA name).
ALTER TABLE tenants ADD COLUMN time_zone TEXT NOT NULL DEFAULT 'Europe/Ljubljana';
