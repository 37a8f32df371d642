-- The confirmed details read once into the record the export writes from (NULL for invoices
-- confirmed before it was kept: they are read from `details` when exported), and the files an
-- export lock built, by their keys in the data folder.
ALTER TABLE received_invoices ADD COLUMN confirmed_invoice TEXT;
ALTER TABLE received_invoices ADD COLUMN export_xml_key TEXT;
ALTER TABLE received_invoices ADD COLUMN export_envelope_key TEXT;
