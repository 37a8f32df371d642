/*
 * Persists received invoices across two tables joined on seq. received_invoices holds the summary
 * columns and the lock state; received_invoice_contents holds the four JSON contents. find and
 * in_status read both tables through select() and read_row, while list reads summaries only.
 * insert writes only the summary row. update raises the version, rewrites the summary row, then
 * upserts the contents row. The lock and export-file functions are conditional UPDATEs, and
 * changes() == 1 tells whether they applied. list assembles its SQL from the filter with numbered
 * parameters ?1 to ?13, which it binds in a fixed order. It reads through the trigram table when a
 * search text allows it, and otherwise scans newest rows.
 */
#include "store/received_invoice_store.h"

#include "store/invoice_search.h"

#include <cstdint>
#include <iterator>

namespace korvel::store::received_invoice_store {
namespace {

// The columns a list shows; the contents (extraction result, text blocks, confirmed data) are in
// a table of their own and read only for one invoice at a time.
constexpr const char* kSummaryColumns =
    "r.aggregate_id, r.tenant_id, r.business_unit_id, r.status, r.version, r.original_file_name, "
    "r.original_key, r.original_media_type, r.file_key, r.adjusted_file_key, r.batch, r.source, "
    "r.document_type_name, r.recognition_type, r.is_proforma, r.processed_by, "
    "r.extraction_failed, r.supplier_name, r.supplier_vat_id, r.invoice_number, r.lock_holder, "
    "r.lock_taken_at, r.status_before_lock, r.created_at, r.updated_at, r.export_xml_key, "
    "r.export_envelope_key";
// Must equal the number of columns in kSummaryColumns. read_row reads the contents from indices 27
// to 30, and list reads its match flag at index 27.
constexpr int kSummaryColumnCount = 27;

// A search text too short for the trigram index is looked for among this many of the newest
// invoices the other filters let through, at most, per page; a page that stops there before it is
// full says where it stopped, and the next page goes on from there.
constexpr int kShortSearchRows = 3000;

// Maps a NULL column to nullopt instead of the 0 that integer() would give.
std::optional<std::int64_t> optional_integer(const Statement& row, int column) {
    return row.is_null(column) ? std::nullopt : std::optional(row.integer(column));
}

// Statuses as the statements take them: `status IN (SELECT value FROM json_each(?))`.
std::string status_list(const std::vector<InvoiceStatus>& statuses) {
    // Two statuses give a two-element JSON array text, which json_each expands into one row per
    // status for the IN test. An empty vector gives "[]", which matches no row.
    json texts = json::array();
    for (const auto status : statuses) {
        texts.push_back(status_text(status));
    }
    return texts.dump();
}

// Statuses written into a list's statement, so that it matches the partial index of the
// waiting-review list; they are the fixed texts of the status enumeration.
std::string status_literals(const std::vector<InvoiceStatus>& statuses) {
    // The first text is written as 'A' and each later one is appended as , 'B'. Two statuses thus
    // give 'A', 'B', ready to sit inside IN ( ).
    std::string literals;
    for (const auto status : statuses) {
        literals += std::string(literals.empty() ? "'" : ", '") + status_text(status) + "'";
    }
    return literals;
}

// Column indices follow the order of kSummaryColumns, so a change to that string must be mirrored
// here. status_before_lock stays unset when its column is NULL.
ReceivedInvoice read_summary(const Statement& row) {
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
    r.is_proforma = row.boolean(14);
    r.processed_by = row.optional_text(15);
    r.extraction_failed = row.boolean(16);
    r.supplier_name = row.optional_text(17);
    r.supplier_vat_id = row.optional_text(18);
    r.invoice_number = row.optional_text(19);
    r.lock_holder = row.optional_text(20);
    r.lock_taken_at = optional_integer(row, 21);
    if (const auto before = row.optional_text(22)) {
        r.status_before_lock = kInvoiceStatusText.stored(*before);
    }
    r.created_at = row.text(23);
    r.updated_at = row.text(24);
    r.export_xml_key = row.optional_text(25);
    r.export_envelope_key = row.optional_text(26);
    return r;
}

// Expects the four content columns right after the summary ones, as select() lays them out.
// Because of the LEFT JOIN, an invoice without a contents row yields NULLs, and from_column turns
// those into JSON null.
ReceivedInvoice read_row(const Statement& row) {
    ReceivedInvoice r = read_summary(row);
    r.received_details = from_column(row.optional_text(kSummaryColumnCount));
    r.text_blocks = from_column(row.optional_text(kSummaryColumnCount + 1));
    r.details = from_column(row.optional_text(kSummaryColumnCount + 2));
    r.confirmed_invoice = from_column(row.optional_text(kSummaryColumnCount + 3));
    return r;
}

// rest is appended after the join, for example "WHERE r.aggregate_id = ?", so its column
// references must use the r alias.
std::string select(const std::string& rest) {
    return std::string("SELECT ") + kSummaryColumns +
           ", c.received_details, c.text_blocks, c.details, c.confirmed_invoice "
           "FROM received_invoices r "
           "LEFT JOIN received_invoice_contents c ON c.seq = r.seq " +
           rest;
}

} // namespace

std::optional<ReceivedInvoice> find(Connection& c, const std::string& id) {
    auto row = c.query(select("WHERE r.aggregate_id = ?").c_str(), id);
    if (!row.step()) {
        return std::nullopt;
    }
    return read_row(row);
}

// Only the summary row is written; columns left out of the list get the table's defaults. No
// contents row exists until update's upsert creates one. source is stored via dump(), so JSON null
// is stored as the text null rather than SQL NULL.
void insert(Connection& c, const ReceivedInvoice& r) {
    c.execute("INSERT INTO received_invoices (aggregate_id, tenant_id, business_unit_id, status, "
              "version, original_file_name, original_key, original_media_type, file_key, batch, "
              "source, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              r.aggregate_id, r.tenant_id, r.business_unit_id, status_text(r.status), r.version,
              r.original_file_name, r.original_key, r.original_media_type, r.file_key, r.batch,
              r.source.dump(), r.created_at, r.updated_at);
}

void update(Connection& c, ReceivedInvoice& r) {
    // The version is raised in memory before the write, so the caller's object matches the stored
    // row afterwards. The UPDATE has no version check; it overwrites whatever row is stored.
    r.version += 1;
    // A missing lock_taken_at is bound as -1, and NULLIF turns it back into SQL NULL. A real
    // timestamp of -1 would therefore also be stored as NULL.
    c.execute(
        "UPDATE received_invoices SET status = ?, version = ?, file_key = ?, adjusted_file_key = "
        "?, document_type_name = ?, recognition_type = ?, is_proforma = ?, processed_by = ?, "
        "extraction_failed = ?, supplier_name = ?, "
        "supplier_vat_id = ?, invoice_number = ?, lock_holder = ?, lock_taken_at = NULLIF(?, -1), "
        "status_before_lock = ?, updated_at = ?, original_file_name = ?, business_unit_id = ?, "
        "export_xml_key = ?, export_envelope_key = ? WHERE aggregate_id = ?",
        status_text(r.status), r.version, r.file_key, r.adjusted_file_key, r.document_type_name,
        r.recognition_type, r.is_proforma, r.processed_by, r.extraction_failed, r.supplier_name,
        r.supplier_vat_id, r.invoice_number, r.lock_holder, r.lock_taken_at.value_or(-1),
        r.status_before_lock ? std::optional(status_text(*r.status_before_lock)) : std::nullopt,
        r.updated_at, r.original_file_name, r.business_unit_id, r.export_xml_key,
        r.export_envelope_key, r.aggregate_id);
    // Takes seq from the summary row. If no invoice has this aggregate_id, the SELECT yields no
    // row and nothing is written. On a later call, ON CONFLICT replaces all four contents, and
    // to_column stores JSON null as SQL NULL.
    c.execute("INSERT INTO received_invoice_contents (seq, received_details, text_blocks, details, "
              "confirmed_invoice) SELECT seq, ?, ?, ?, ? FROM received_invoices "
              "WHERE aggregate_id = ? "
              "ON CONFLICT (seq) DO UPDATE SET received_details = excluded.received_details, "
              "text_blocks = excluded.text_blocks, details = excluded.details, "
              "confirmed_invoice = excluded.confirmed_invoice",
              to_column(r.received_details), to_column(r.text_blocks), to_column(r.details),
              to_column(r.confirmed_invoice), r.aggregate_id);
}

bool take_review_lock(Connection& c, const std::string& id, const std::string& holder,
                      std::int64_t now, const std::string& updated_at) {
    // SET expressions see the row's old values, so the version rises only when the lock is newly
    // taken. For example, version 4 in WAITING_REVIEW becomes 5 in IN_REVIEW, while a renewal by
    // the same holder keeps 5 and refreshes only lock_taken_at and updated_at.
    c.execute("UPDATE received_invoices SET status = 'IN_REVIEW', lock_holder = ?, "
              "lock_taken_at = ?, updated_at = ?, "
              "version = version + (status = 'WAITING_REVIEW') "
              "WHERE aggregate_id = ? AND (status = 'WAITING_REVIEW' OR "
              "(status = 'IN_REVIEW' AND lock_holder = ?))",
              holder, now, updated_at, id, holder);
    // Zero changes means the invoice is missing, is in another status, or is held by a different
    // holder.
    return c.changes() == 1;
}

bool take_export_lock(Connection& c, const std::string& id, const std::string& holder,
                      std::int64_t now, const std::string& updated_at,
                      const std::vector<InvoiceStatus>& from) {
    // status_before_lock = status copies the old status, because SET reads pre-update values. The
    // version bump also makes remember_export_files fail for files built under an earlier lock.
    c.execute("UPDATE received_invoices SET status_before_lock = status, status = 'IN_EXPORT', "
              "lock_holder = ?, lock_taken_at = ?, updated_at = ?, version = version + 1, "
              "export_xml_key = NULL, export_envelope_key = NULL "
              "WHERE aggregate_id = ? AND status IN (SELECT value FROM json_each(?))",
              holder, now, updated_at, id, status_list(from));
    return c.changes() == 1;
}

bool remember_export_files(Connection& c, const std::string& id, std::int64_t version,
                           const std::string& xml_key, const std::string& envelope_key) {
    // Works as a compare-and-set on version. Any update, or a new export lock, since the files
    // were built leaves the row unchanged and returns false.
    c.execute("UPDATE received_invoices SET export_xml_key = ?, export_envelope_key = ? "
              "WHERE aggregate_id = ? AND version = ?",
              xml_key, envelope_key, id, version);
    return c.changes() == 1;
}

std::vector<std::string> idle_locks(Connection& c, InvoiceStatus status,
                                    std::int64_t taken_before) {
    std::vector<std::string> ids;
    // Rows whose lock_taken_at is NULL never satisfy the < comparison, so they are never reported.
    auto rows = c.query("SELECT aggregate_id FROM received_invoices WHERE status = ? AND "
                        "lock_taken_at < ?",
                        status_text(status), taken_before);
    while (rows.step()) {
        ids.push_back(rows.text(0));
    }
    return ids;
}

namespace {

// The filters of a list as conditions on its rows `r`, with the parameters list() binds.
std::string conditions_of(const InvoiceFilter& f) {
    // Parameter numbers are fixed so that list can bind every value at the same position even when
    // a filter is absent. ?4 is never used, since statuses are written as literals. A to_date of
    // day D becomes created_at < D + 1 day, so every timestamp on D passes.
    std::string conditions = "r.tenant_id = ?1";
    if (f.units) {
        conditions += " AND r.business_unit_id IN (SELECT value FROM json_each(?2))";
    }
    if (f.business_unit_id) {
        conditions += " AND r.business_unit_id = ?3";
    }
    if (f.statuses) {
        conditions += " AND r.status IN (" + status_literals(*f.statuses) + ")";
    }
    if (f.from_date) {
        conditions += " AND r.created_at >= ?5";
    }
    if (f.to_date) {
        conditions += " AND r.created_at < date(?6, '+1 day')";
    }
    return conditions;
}

// The searched texts of a list: `matches` compares each with its column, `indexed` is the
// full-text query of those long enough for the trigram index (empty when there is none).
struct Search {
    // Starting from the constant true "1" lets each searched text be appended with AND. list
    // treats matches == "1" as meaning no text is searched.
    std::string matches = "1";
    std::string indexed;
};

Search search_of(const InvoiceFilter& f) {
    Search search;
    auto& [matches, indexed] = search;
    const std::pair<const char*, const std::optional<std::string>*> searched[] = {
        {"original_file_name", &f.file_name},
        {"supplier_name", &f.supplier_name},
        {"supplier_vat_id", &f.supplier_vat_id},
        {"invoice_number", &f.invoice_number}};
    // The parameter number is 7 + i: file_name is ?7, supplier_name ?8, supplier_vat_id ?9 and
    // invoice_number ?10, matching the pattern bindings in list.
    for (std::size_t i = 0; i < std::size(searched); ++i) {
        const auto& [column, text] = searched[i];
        if (!*text) {
            continue;
        }
        matches +=
            std::string(" AND r.") + column + " LIKE ?" + std::to_string(7 + i) + " ESCAPE '\\'";
        // Every searched text keeps its LIKE test in matches. Only texts for which trigram_query
        // returns a query also narrow the candidates through the full-text index.
        if (const auto query = invoice_search::trigram_query(column, **text)) {
            indexed += (indexed.empty() ? "" : " AND ") + *query;
        }
    }
    return search;
}

} // namespace

InvoicePage list(Connection& c, const InvoiceFilter& f, const std::optional<Page>& page) {
    const std::string conditions = conditions_of(f);
    const auto [matches, indexed] = search_of(f);

    // Newest first unless asked otherwise; the page starts after the record named by start_key.
    const std::string order = f.ascending ? "ASC" : "DESC";
    // An absent or unknown start_key falls back to 0 when ascending or to the largest int64 when
    // descending, so the page starts at the first record. Descending from an invoice with seq 120
    // reads seq < 120.
    const std::string start_seq =
        std::string("COALESCE((SELECT seq FROM received_invoices WHERE aggregate_id = ?11), ") +
        (f.ascending ? "0)" : "9223372036854775807)");
    // Only an unindexed text search with a page is bounded. Without a page, ?13 is -1, which
    // SQLite treats as no limit.
    const bool bounded = indexed.empty() && matches != "1" && page;
    // The match expression is selected as column 27. In the unindexed branch it is not part of
    // WHERE, so rows that fail the search are skipped in the loop below.
    std::string sql = std::string("SELECT ") + kSummaryColumns + ", " + matches;
    // The rowid test is built on -start_seq. Descending from seq 120 gives rowid > -120, that is
    // seq < 120, and ascending rowid order then yields the newest first. CROSS JOIN makes SQLite
    // read the search table first.
    if (!indexed.empty()) {
        // The index hands its candidates over newest first (its rowid is -seq), so a page reads
        // about its own rows.
        sql += std::string(" FROM received_invoice_search CROSS JOIN received_invoices r "
                           "ON r.seq = -received_invoice_search.rowid "
                           "WHERE received_invoice_search MATCH ?12 AND "
                           "received_invoice_search.rowid ") +
               (f.ascending ? "< -" : "> -") + start_seq + " AND " + conditions + " AND " +
               matches + " ORDER BY received_invoice_search.rowid " +
               (f.ascending ? "DESC" : "ASC") + " LIMIT ?13";
    } else {
        // The waiting-review list has an index of its own, which the planner does not tell apart
        // from the unit's index without statistics.
        const bool waiting_review =
            f.business_unit_id && f.statuses &&
            *f.statuses ==
                std::vector<InvoiceStatus>{InvoiceStatus::waiting_review, InvoiceStatus::in_review};
        // Vector equality depends on order, so the index is forced only for exactly a unit filter
        // with waiting_review followed by in_review.
        sql +=
            std::string(" FROM received_invoices r") +
            (waiting_review ? " INDEXED BY received_invoices_waiting_review" : "") + " WHERE " +
            conditions + " AND r.seq " + (f.ascending ? "> " : "< ") + start_seq +
            " ORDER BY r.seq " + order +
            (bounded ? " LIMIT max(?13, " + std::to_string(kShortSearchRows) + ")" : " LIMIT ?13");
    }
    // The units go to json_each(?2) as a JSON array text.
    const std::optional<std::string> units =
        f.units ? std::optional(json(*f.units).dump()) : std::nullopt;
    auto pattern = [](const std::optional<std::string>& text) {
        return text ? std::optional(invoice_search::like_pattern(*text)) : std::nullopt;
    };
    // Arguments bind ?1 to ?13 by position. ?4 receives nullptr because statuses are inlined, and
    // ?11 is the start key, ?12 the full-text query and ?13 the limit.
    auto rows = c.query(
        sql.c_str(), f.tenant_id, units, f.business_unit_id, nullptr, f.from_date, f.to_date,
        pattern(f.file_name), pattern(f.supplier_name), pattern(f.supplier_vat_id),
        pattern(f.invoice_number), page ? page->start_key : std::nullopt,
        indexed.empty() ? std::nullopt : std::optional(indexed), page ? page->limit : -1);
    InvoicePage found;
    const std::size_t wanted = page ? static_cast<std::size_t>(page->limit) : SIZE_MAX;
    int scanned = 0;
    std::string last_scanned;
    // Stops stepping as soon as the page is full, so the rest of the capped scan is not read.
    while (found.invoices.size() < wanted && rows.step()) {
        ++scanned;
        // Records every row looked at, matching or not, so a resumed search neither repeats nor
        // skips rows.
        if (bounded) {
            last_scanned = rows.text(0);
        }
        if (rows.boolean(kSummaryColumnCount)) {
            found.invoices.push_back(read_summary(rows));
        }
    }
    // With a limit of 50, if 3000 rows are scanned and 12 match, stopped_at names the 3000th row
    // and the next page starts after it. Fewer scanned rows means the candidates ran out, so no
    // stop point is reported.
    if (bounded && found.invoices.size() < wanted && scanned >= kShortSearchRows) {
        found.stopped_at = last_scanned;
    }
    return found;
}

// Returns whole records including contents, oldest first, with no paging.
std::vector<ReceivedInvoice> in_status(Connection& c, const std::vector<InvoiceStatus>& statuses) {
    auto rows =
        c.query(select("WHERE r.status IN (SELECT value FROM json_each(?)) ORDER BY r.seq").c_str(),
                status_list(statuses));
    std::vector<ReceivedInvoice> invoices;
    while (rows.step()) {
        invoices.push_back(read_row(rows));
    }
    return invoices;
}

// Counts across the unit without a tenant condition. COUNT always returns one row, so the
// unchecked step() is sufficient.
std::int64_t count_in_unit(Connection& c, const std::string& unit_id,
                           const std::vector<InvoiceStatus>& statuses) {
    auto row = c.query("SELECT COUNT(*) FROM received_invoices WHERE business_unit_id = ? AND "
                       "status IN (SELECT value FROM json_each(?))",
                       unit_id, status_list(statuses));
    row.step();
    return row.integer(0);
}

// Only invoices in CONFIRMED, IN_EXPORT, EXPORTED or EXPORT_ERROR count. except_id keeps the
// invoice under check from matching itself, and LIMIT 1 stops at the first hit.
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

// Newest first by seq, at most limit events. A NULL event_json is read back as JSON null.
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

// Returns the stored request hash and answer for this user's idempotency key. The same key used by
// another user does not match.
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
