-- Lists of received invoices at a million records.
--
-- The extraction result, its text blocks and the confirmed data are the bulk of a record and no list
-- shows them: they move to a table of their own, so that the rows a list pages through stay small
-- and many share a page of the file.
CREATE TABLE received_invoice_contents (
    seq INTEGER PRIMARY KEY REFERENCES received_invoices (seq) ON DELETE CASCADE,
    received_details TEXT,
    text_blocks TEXT,
    details TEXT,
    confirmed_invoice TEXT
);
INSERT INTO received_invoice_contents (seq, received_details, text_blocks, details, confirmed_invoice)
    SELECT seq, received_details, text_blocks, details, confirmed_invoice FROM received_invoices
    WHERE received_details IS NOT NULL OR text_blocks IS NOT NULL OR details IS NOT NULL
        OR confirmed_invoice IS NOT NULL;
ALTER TABLE received_invoices DROP COLUMN received_details;
ALTER TABLE received_invoices DROP COLUMN text_blocks;
ALTER TABLE received_invoices DROP COLUMN details;
ALTER TABLE received_invoices DROP COLUMN confirmed_invoice;

-- One index per filter, each ending in seq, so a page is read in its order and stops after its
-- last row. The waiting-review list names both of its statuses in its query, as this index does.
CREATE INDEX received_invoices_waiting_review ON received_invoices (business_unit_id, seq)
    WHERE status IN ('WAITING_REVIEW', 'IN_REVIEW');
CREATE INDEX received_invoices_by_unit ON received_invoices (business_unit_id, seq);
CREATE INDEX received_invoices_by_tenant_status ON received_invoices (tenant_id, status, seq);

-- Searching parts of the file name, supplier, VAT id and number. Trigrams find any part of three
-- characters or more; the list checks each candidate against the text itself, so the index only
-- narrows and needs no positions (detail=column). Its rowid is the invoice's seq negated: the index
-- reads quickly only in ascending rowid order, and lists show the newest first. The table keeps no
-- copy of the texts (content=''), so the triggers hand over the old ones to remove.
CREATE VIRTUAL TABLE received_invoice_search USING fts5(
    original_file_name, supplier_name, supplier_vat_id, invoice_number,
    content = '', tokenize = 'trigram', detail = 'column');
INSERT INTO received_invoice_search
    (rowid, original_file_name, supplier_name, supplier_vat_id, invoice_number)
    SELECT -seq, original_file_name, supplier_name, supplier_vat_id, invoice_number
    FROM received_invoices;

CREATE TRIGGER received_invoice_search_added AFTER INSERT ON received_invoices BEGIN
    INSERT INTO received_invoice_search
        (rowid, original_file_name, supplier_name, supplier_vat_id, invoice_number)
        VALUES (-new.seq, new.original_file_name, new.supplier_name, new.supplier_vat_id,
                new.invoice_number);
END;
CREATE TRIGGER received_invoice_search_removed AFTER DELETE ON received_invoices BEGIN
    INSERT INTO received_invoice_search
        (received_invoice_search, rowid, original_file_name, supplier_name, supplier_vat_id,
         invoice_number)
        VALUES ('delete', -old.seq, old.original_file_name, old.supplier_name,
                old.supplier_vat_id, old.invoice_number);
END;
CREATE TRIGGER received_invoice_search_changed AFTER UPDATE OF original_file_name, supplier_name,
    supplier_vat_id, invoice_number ON received_invoices
    WHEN old.original_file_name IS NOT new.original_file_name
        OR old.supplier_name IS NOT new.supplier_name
        OR old.supplier_vat_id IS NOT new.supplier_vat_id
        OR old.invoice_number IS NOT new.invoice_number
BEGIN
    INSERT INTO received_invoice_search
        (received_invoice_search, rowid, original_file_name, supplier_name, supplier_vat_id,
         invoice_number)
        VALUES ('delete', -old.seq, old.original_file_name, old.supplier_name,
                old.supplier_vat_id, old.invoice_number);
    INSERT INTO received_invoice_search
        (rowid, original_file_name, supplier_name, supplier_vat_id, invoice_number)
        VALUES (-new.seq, new.original_file_name, new.supplier_name, new.supplier_vat_id,
                new.invoice_number);
END;
