/*
 * Reads and writes the data behind a tenant's daily summary: per business unit, how many invoice
 * documents reached each processing step in a time window, and the last day a summary covered.
 * unit_days takes its counts from the received-invoice event log, joined to the invoices and their
 * business units. last_day and set_last_day keep one row per tenant in daily_summaries, which
 * set_last_day inserts or overwrites.
 */
#include "store/summary_store.h"

namespace korvel::store::summary_store {

// Events are filtered to the five counted names before grouping, so a unit appears only when one
// of its documents has such an event in the window. Rows are ordered by unit name, then by id, so
// deleted units, whose name is the empty string, sort first.
std::vector<UnitDay> unit_days(Connection& c, const std::string& tenant_id, const std::string& from,
                               const std::string& to) {
    // Distinct documents: one exported twice in a day counts once.
    auto rows = c.query(
        "SELECT i.business_unit_id, COALESCE(u.name, ''), "
        "COUNT(DISTINCT CASE WHEN e.name = 'ReceivedInvoiceCreated' THEN e.entity_id END), "
        "COUNT(DISTINCT CASE WHEN e.name = 'ReceivedInvoiceConfirmed' THEN e.entity_id END), "
        "COUNT(DISTINCT CASE WHEN e.name = 'ReceivedInvoiceExported' THEN e.entity_id END), "
        "COUNT(DISTINCT CASE WHEN e.name = 'ReceivedInvoiceRejected' THEN e.entity_id END), "
        "COUNT(DISTINCT CASE WHEN e.name = 'ReceivedInvoiceExtractionFailed' THEN e.entity_id "
        "END) "
        "FROM received_invoice_events e "
        "JOIN received_invoices i ON i.aggregate_id = e.entity_id "
        "LEFT JOIN business_units u ON u.aggregate_id = i.business_unit_id "
        "WHERE i.tenant_id = ? AND e.event_time >= ? AND e.event_time < ? AND e.name IN "
        "('ReceivedInvoiceCreated', 'ReceivedInvoiceConfirmed', 'ReceivedInvoiceExported', "
        "'ReceivedInvoiceRejected', 'ReceivedInvoiceExtractionFailed') "
        "GROUP BY i.business_unit_id ORDER BY 2, 1",
        tenant_id, from, to);
    std::vector<UnitDay> days;
    while (rows.step()) {
        days.push_back({rows.text(0), rows.text(1), rows.integer(2), rows.integer(3),
                        rows.integer(4), rows.integer(5), rows.integer(6)});
    }
    return days;
}

std::optional<std::string> last_day(Connection& c, const std::string& tenant_id) {
    auto row = c.query("SELECT last_day FROM daily_summaries WHERE tenant_id = ?", tenant_id);
    if (!row.step()) {
        return std::nullopt;
    }
    return row.text(0);
}

void set_last_day(Connection& c, const std::string& tenant_id, const std::string& day,
                  const std::string& sent_at) {
    c.execute("INSERT INTO daily_summaries (tenant_id, last_day, sent_at) VALUES (?, ?, ?) "
              "ON CONFLICT (tenant_id) DO UPDATE SET last_day = excluded.last_day, "
              "sent_at = excluded.sent_at",
              tenant_id, day, sent_at);
}

} // namespace korvel::store::summary_store
