#include "store/received_invoice_store.h"

namespace korvel::store::received_invoice_store {
namespace {

constexpr const char* kColumns =
    "aggregate_id, tenant_id, business_unit_id, status, version, original_file_name, original_key, "
    "original_media_type, file_key, adjusted_file_key, batch, source, document_type_name, "
    "recognition_type, received_details, text_blocks, details, is_proforma, processed_by, "
    "extraction_failed, supplier_name, supplier_vat_id, invoice_number, lock_holder, "
    "lock_taken_at, status_before_lock, created_at, updated_at, confirmed_invoice, "
    "export_xml_key, export_envelope_key";

std::optional<std::int64_t> optional_integer(const Statement& row, int column) {
    return row.is_null(column) ? std::nullopt : std::optional(row.integer(column));
}

// Statuses as the statements take them: `status IN (SELECT value FROM json_each(?))`.
std::string status_list(const std::vector<InvoiceStatus>& statuses) {
    json texts = json::array();
    for (const auto status : statuses) {
        texts.push_back(status_text(status));
    }
    return texts.dump();
}

ReceivedInvoice read_row(const Statement& row) {
    ReceivedInvoice r;
    r.aggregate_id = row.text(0);
    r.tenant_id = row.text(1);
    r.business_unit_id = row.text(2);
    r.status = kInvoiceStatusText.stored(row.text(3));
    r.version = row.integer(4);
    r.original_file_name = row.text(5);
    r.original_key = row.text(6);
    r.original_media_type = row.text(7);
    r.file_key = row.optional_text(8);
    r.adjusted_file_key = row.optional_text(9);
    r.batch = row.boolean(10);
    r.source = from_column(row.optional_text(11));
    r.document_type_name = row.optional_text(12);
    r.recognition_type = row.optional_text(13);
    r.received_details = from_column(row.optional_text(14));
    r.text_blocks = from_column(row.optional_text(15));
    r.details = from_column(row.optional_text(16));
    r.is_proforma = row.boolean(17);
    r.processed_by = row.optional_text(18);
    r.extraction_failed = row.boolean(19);
    r.supplier_name = row.optional_text(20);
    r.supplier_vat_id = row.optional_text(21);
    r.invoice_number = row.optional_text(22);
    r.lock_holder = row.optional_text(23);
    r.lock_taken_at = optional_integer(row, 24);
    if (const auto before = row.optional_text(25)) {
        r.status_before_lock = kInvoiceStatusText.stored(*before);
    }
    r.created_at = row.text(26);
    r.updated_at = row.text(27);
    r.confirmed_invoice = from_column(row.optional_text(28));
    r.export_xml_key = row.optional_text(29);
    r.export_envelope_key = row.optional_text(30);
    return r;
}

std::string select(const std::string& rest) {
    return std::string("SELECT ") + kColumns + " FROM received_invoices " + rest;
}

// Lists leave out the extraction result and the confirmed data: they are the bulk of a record and
// no list shows them.
std::string select_summary(const std::string& rest) {
    std::string columns = kColumns;
    for (const char* heavy : {"received_details", "text_blocks", "details", "confirmed_invoice"}) {
        const auto at = columns.find(std::string(" ") + heavy + ",");
        columns.replace(at + 1, std::string(heavy).size(), "NULL");
    }
    return "SELECT " + columns + " FROM received_invoices " + rest;
}

std::optional<std::string> like(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    std::string escaped;
    for (char ch : *text) {
        if (ch == '%' || ch == '_' || ch == '\\') {
            escaped += '\\';
        }
        escaped += ch;
    }
    return "%" + escaped + "%";
}

} // namespace

std::optional<ReceivedInvoice> find(Connection& c, const std::string& id) {
    auto row = c.query(select("WHERE aggregate_id = ?").c_str(), id);
    if (!row.step()) {
        return std::nullopt;
    }
    return read_row(row);
}

void insert(Connection& c, const ReceivedInvoice& r) {
    c.execute("INSERT INTO received_invoices (aggregate_id, tenant_id, business_unit_id, status, "
              "version, original_file_name, original_key, original_media_type, file_key, batch, "
              "source, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              r.aggregate_id, r.tenant_id, r.business_unit_id, status_text(r.status), r.version,
              r.original_file_name, r.original_key, r.original_media_type, r.file_key, r.batch,
              r.source.dump(), r.created_at, r.updated_at);
}

void update(Connection& c, ReceivedInvoice& r) {
    r.version += 1;
    c.execute(
        "UPDATE received_invoices SET status = ?, version = ?, file_key = ?, adjusted_file_key = "
        "?, "
        "document_type_name = ?, recognition_type = ?, received_details = ?, text_blocks = ?, "
        "details = ?, is_proforma = ?, processed_by = ?, extraction_failed = ?, supplier_name = ?, "
        "supplier_vat_id = ?, invoice_number = ?, lock_holder = ?, lock_taken_at = NULLIF(?, -1), "
        "status_before_lock = ?, updated_at = ?, original_file_name = ?, business_unit_id = ?, "
        "confirmed_invoice = ?, export_xml_key = ?, export_envelope_key = ? "
        "WHERE aggregate_id = ?",
        status_text(r.status), r.version, r.file_key, r.adjusted_file_key, r.document_type_name,
        r.recognition_type, to_column(r.received_details), to_column(r.text_blocks),
        to_column(r.details), r.is_proforma, r.processed_by, r.extraction_failed, r.supplier_name,
        r.supplier_vat_id, r.invoice_number, r.lock_holder, r.lock_taken_at.value_or(-1),
        r.status_before_lock ? std::optional(status_text(*r.status_before_lock)) : std::nullopt,
        r.updated_at, r.original_file_name, r.business_unit_id, to_column(r.confirmed_invoice),
        r.export_xml_key, r.export_envelope_key, r.aggregate_id);
}

bool take_review_lock(Connection& c, const std::string& id, const std::string& holder,
                      std::int64_t now, const std::string& updated_at) {
    c.execute("UPDATE received_invoices SET status = 'IN_REVIEW', lock_holder = ?, "
              "lock_taken_at = ?, updated_at = ?, "
              "version = version + (status = 'WAITING_REVIEW') "
              "WHERE aggregate_id = ? AND (status = 'WAITING_REVIEW' OR "
              "(status = 'IN_REVIEW' AND lock_holder = ?))",
              holder, now, updated_at, id, holder);
    return c.changes() == 1;
}

bool take_export_lock(Connection& c, const std::string& id, const std::string& holder,
                      std::int64_t now, const std::string& updated_at,
                      const std::vector<InvoiceStatus>& from) {
    c.execute("UPDATE received_invoices SET status_before_lock = status, status = 'IN_EXPORT', "
              "lock_holder = ?, lock_taken_at = ?, updated_at = ?, version = version + 1, "
              "export_xml_key = NULL, export_envelope_key = NULL "
              "WHERE aggregate_id = ? AND status IN (SELECT value FROM json_each(?))",
              holder, now, updated_at, id, status_list(from));
    return c.changes() == 1;
}

bool remember_export_files(Connection& c, const std::string& id, std::int64_t version,
                           const std::string& xml_key, const std::string& envelope_key) {
    c.execute("UPDATE received_invoices SET export_xml_key = ?, export_envelope_key = ? "
              "WHERE aggregate_id = ? AND version = ?",
              xml_key, envelope_key, id, version);
    return c.changes() == 1;
}

std::vector<std::string> idle_locks(Connection& c, InvoiceStatus status,
                                    std::int64_t taken_before) {
    std::vector<std::string> ids;
    auto rows = c.query("SELECT aggregate_id FROM received_invoices WHERE status = ? AND "
                        "lock_taken_at < ?",
                        status_text(status), taken_before);
    while (rows.step()) {
        ids.push_back(rows.text(0));
    }
    return ids;
}

std::vector<ReceivedInvoice> list(Connection& c, const InvoiceFilter& f,
                                  const std::optional<Page>& page) {
    // Newest first unless asked otherwise; the page starts after the record named by start_key.
    const std::string order = f.ascending ? "ASC" : "DESC";
    const std::string after =
        f.ascending
            ? "seq > COALESCE((SELECT seq FROM received_invoices WHERE aggregate_id = ?11), 0)"
            : "seq < COALESCE((SELECT seq FROM received_invoices WHERE aggregate_id = ?11), "
              "9223372036854775807)";
    const std::string sql = select_summary(
        "WHERE tenant_id = ?1 "
        "AND (?2 IS NULL OR business_unit_id IN (SELECT value FROM json_each(?2))) "
        "AND (?3 IS NULL OR business_unit_id = ?3) "
        "AND (?4 IS NULL OR status IN (SELECT value FROM json_each(?4))) "
        "AND (?5 IS NULL OR created_at >= ?5) AND (?6 IS NULL OR created_at < date(?6, '+1 day')) "
        "AND (?7 IS NULL OR original_file_name LIKE ?7 ESCAPE '\\') "
        "AND (?8 IS NULL OR supplier_name LIKE ?8 ESCAPE '\\') "
        "AND (?9 IS NULL OR supplier_vat_id LIKE ?9 ESCAPE '\\') "
        "AND (?10 IS NULL OR invoice_number LIKE ?10 ESCAPE '\\') "
        "AND " +
        after + " ORDER BY seq " + order + " LIMIT ?12");
    const std::optional<std::string> units =
        f.units ? std::optional(json(*f.units).dump()) : std::nullopt;
    const std::optional<std::string> statuses =
        f.statuses ? std::optional(status_list(*f.statuses)) : std::nullopt;
    auto rows = c.query(sql.c_str(), f.tenant_id, units, f.business_unit_id, statuses, f.from_date,
                        f.to_date, like(f.file_name), like(f.supplier_name),
                        like(f.supplier_vat_id), like(f.invoice_number),
                        page ? page->start_key : std::nullopt, page ? page->limit : -1);
    std::vector<ReceivedInvoice> invoices;
    while (rows.step()) {
        invoices.push_back(read_row(rows));
    }
    return invoices;
}

std::vector<ReceivedInvoice> in_status(Connection& c, const std::vector<InvoiceStatus>& statuses) {
    auto rows =
        c.query(select("WHERE status IN (SELECT value FROM json_each(?)) ORDER BY seq").c_str(),
                status_list(statuses));
    std::vector<ReceivedInvoice> invoices;
    while (rows.step()) {
        invoices.push_back(read_row(rows));
    }
    return invoices;
}

std::int64_t count_in_unit(Connection& c, const std::string& unit_id,
                           const std::vector<InvoiceStatus>& statuses) {
    auto row = c.query("SELECT COUNT(*) FROM received_invoices WHERE business_unit_id = ? AND "
                       "status IN (SELECT value FROM json_each(?))",
                       unit_id, status_list(statuses));
    row.step();
    return row.integer(0);
}

bool number_taken(Connection& c, const std::string& tenant_id, const std::string& supplier_vat_id,
                  const std::string& invoice_number, const std::string& except_id) {
    auto row =
        c.query("SELECT 1 FROM received_invoices WHERE tenant_id = ? AND supplier_vat_id = ? "
                "AND invoice_number = ? AND aggregate_id <> ? AND status IN "
                "('CONFIRMED', 'IN_EXPORT', 'EXPORTED', 'EXPORT_ERROR') LIMIT 1",
                tenant_id, supplier_vat_id, invoice_number, except_id);
    return row.step();
}

void add_event(Connection& c, const ReceivedInvoiceEvent& e) {
    c.execute("INSERT INTO received_invoice_events (event_id, entity_id, name, event_time, "
              "modified_by, version, event_json) VALUES (?, ?, ?, ?, ?, ?, ?)",
              e.event_id, e.entity_id, e.name, e.event_time, e.modified_by, e.version,
              e.event_json.dump());
}

std::vector<ReceivedInvoiceEvent> events(Connection& c, const std::string& entity_id, int limit) {
    auto rows =
        c.query("SELECT event_id, entity_id, name, event_time, modified_by, version, event_json "
                "FROM received_invoice_events WHERE entity_id = ? ORDER BY seq DESC LIMIT ?",
                entity_id, limit);
    std::vector<ReceivedInvoiceEvent> found;
    while (rows.step()) {
        found.push_back({rows.text(0), rows.text(1), rows.text(2), rows.text(3),
                         rows.optional_text(4), rows.integer(5),
                         from_column(rows.optional_text(6))});
    }
    return found;
}

std::optional<std::pair<std::string, std::string>>
submission(Connection& c, const std::string& user_id, const std::string& key) {
    auto row = c.query("SELECT request_hash, answer FROM submissions WHERE user_id = ? AND "
                       "idempotency_key = ?",
                       user_id, key);
    if (!row.step()) {
        return std::nullopt;
    }
    return std::pair(row.text(0), row.text(1));
}

void remember_submission(Connection& c, const std::string& user_id, const std::string& key,
                         const std::string& request_hash, const std::string& answer,
                         const std::string& created_at) {
    c.execute(
        "INSERT INTO submissions (user_id, idempotency_key, request_hash, answer, created_at) "
        "VALUES (?, ?, ?, ?, ?)",
        user_id, key, request_hash, answer, created_at);
}

} // namespace korvel::store::received_invoice_store
