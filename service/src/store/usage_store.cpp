/*
 * Keeps one document_usage row per counted document: its tenant, business unit, receipt instant in
 * epoch milliseconds, and page count. It sums those rows per unit, or for the whole tenant, over a
 * half-open time range. Parts cut from a batch copy the batch's tenant, unit and receipt time, so
 * they fall in the same range as the batch.
 */
#include "store/usage_store.h"

namespace korvel::store::usage_store {

void record(Connection& c, const std::string& tenant_id, const std::string& business_unit_id,
            const std::string& document_id, std::int64_t received_at_ms, int pages) {
    c.execute("INSERT INTO document_usage (tenant_id, business_unit_id, document_id, received_at, "
              "pages) VALUES (?, ?, ?, ?, ?)",
              tenant_id, business_unit_id, document_id, received_at_ms, pages);
}

void record_part(Connection& c, const std::string& batch_id, const std::string& part_id,
                 int pages) {
    // When the part is the batch itself, the batch's own row is updated in place rather than
    // copied below.
    if (part_id == batch_id) {
        c.execute("UPDATE document_usage SET pages = ? WHERE document_id = ?", pages, batch_id);
        return;
    }
    // Copies tenant, unit and receipt time from the batch's row; if no row has batch_id, the
    // SELECT yields nothing and no row is inserted.
    c.execute("INSERT INTO document_usage (tenant_id, business_unit_id, document_id, received_at, "
              "pages) SELECT tenant_id, business_unit_id, ?, received_at, ? FROM document_usage "
              "WHERE document_id = ?",
              part_id, pages, batch_id);
}

bool set_received_at(Connection& c, const std::string& document_id, std::int64_t received_at_ms) {
    c.execute("UPDATE document_usage SET received_at = ? WHERE document_id = ?", received_at_ms,
              document_id);
    return c.changes() > 0;
}

std::vector<UnitUsage> per_unit(Connection& c, const std::string& tenant_id, const TimeRange& range,
                                const std::optional<std::string>& business_unit_id) {
    // Both branches group by unit, so there is one row per unit; when a unit is named, there is at
    // most one row in all.
    auto rows = business_unit_id
                    ? c.query("SELECT business_unit_id, COUNT(*), SUM(pages) FROM document_usage "
                              "WHERE tenant_id = ? AND received_at >= ? AND received_at < ? "
                              "AND business_unit_id = ? GROUP BY business_unit_id",
                              tenant_id, range.start_ms, range.end_ms, *business_unit_id)
                    // Without the index named, SQLite would walk the tenant's every row in
                    // unit order to spare itself sorting the few groups.
                    : c.query("SELECT business_unit_id, COUNT(*), SUM(pages) FROM document_usage "
                              "INDEXED BY document_usage_by_tenant_time "
                              "WHERE tenant_id = ? AND received_at >= ? AND received_at < ? "
                              "GROUP BY business_unit_id",
                              tenant_id, range.start_ms, range.end_ms);
    std::vector<UnitUsage> usage;
    while (rows.step()) {
        usage.push_back({rows.text(0), rows.integer(1), rows.integer(2)});
    }
    return usage;
}

// An aggregate without GROUP BY always yields exactly one row, so step() is not checked.
// business_unit_id is left empty because the total spans every unit.
UnitUsage total(Connection& c, const std::string& tenant_id, const TimeRange& range) {
    auto row = c.query("SELECT COUNT(*), SUM(pages) FROM document_usage WHERE tenant_id = ? AND "
                       "received_at >= ? AND received_at < ?",
                       tenant_id, range.start_ms, range.end_ms);
    row.step();
    return {"", row.integer(0), row.integer(1)};
}

std::optional<std::string> time_zone(Connection& c, const std::string& tenant_id) {
    auto row = c.query("SELECT time_zone FROM tenants WHERE aggregate_id = ?", tenant_id);
    if (!row.step()) {
        return std::nullopt;
    }
    return row.text(0);
}

} // namespace korvel::store::usage_store
