/*
 * Maps business units to rows of business_units. Single-unit lookups parse the four configuration
 * columns into json, while list() keeps them as StoredJson text and skips the parsing. All SELECTs
 * and the INSERT share KORVEL_BU_COLUMNS, which read_row reads by position. List paging, like the
 * API keys', follows seq from a start key, and an optional list of allowed ids can narrow the
 * result.
 */
#include "store/business_unit_store.h"

#include "store/json_column.h"

#include <type_traits>

namespace korvel::store::business_unit_store {

namespace {
#define KORVEL_BU_COLUMNS                                                                          \
    "aggregate_id, tenant_id, name, ident, vat_id, integration_type, inbox_email, read_inbox, "    \
    "extract_line_items, import_configuration, export_configuration, processing_configuration, "   \
    "notification_configuration, active, created_at, updated_at"

// Picks the conversion at compile time: StoredJson keeps the column's raw text, while json goes
// through from_column, which receives the optional text and so also sees NULL columns.
template <class Configuration> Configuration configuration(const Statement& row, int column) {
    if constexpr (std::is_same_v<Configuration, StoredJson>) {
        return {row.optional_text(column)};
    } else {
        return from_column(row.optional_text(column));
    }
}

// Column indexes 0 to 15 follow KORVEL_BU_COLUMNS exactly; the four configurations sit at 9 to 12.
template <class Configuration> BusinessUnitOf<Configuration> read_row(const Statement& row) {
    BusinessUnitOf<Configuration> u;
    u.aggregate_id = row.text(0);
    u.tenant_id = row.text(1);
    u.name = row.text(2);
    u.ident = row.text(3);
    u.vat_id = row.optional_text(4);
    u.integration_type = row.text(5);
    u.inbox_email = row.optional_text(6);
    u.read_inbox = row.boolean(7);
    u.extract_line_items = row.boolean(8);
    u.import_configuration = configuration<Configuration>(row, 9);
    u.export_configuration = configuration<Configuration>(row, 10);
    u.processing_configuration = configuration<Configuration>(row, 11);
    u.notification_configuration = configuration<Configuration>(row, 12);
    u.active = row.boolean(13);
    u.created_at = row.text(14);
    u.updated_at = row.text(15);
    return u;
}

// Keeps nullopt apart from an empty list: nullopt becomes SQL NULL and disables the filter in
// list(), while an empty vector becomes "[]", which matches no unit.
std::optional<std::string> as_json_array(const std::optional<std::vector<std::string>>& ids) {
    if (!ids) {
        return std::nullopt;
    }
    return json(*ids).dump();
}
} // namespace

std::optional<BusinessUnit> find(Connection& c, const std::string& id) {
    auto row =
        c.query("SELECT " KORVEL_BU_COLUMNS " FROM business_units WHERE aggregate_id = ?", id);
    if (!row.step()) {
        return std::nullopt;
    }
    // Found units come back with parsed configurations, ready for the rules that read them.
    return read_row<json>(row);
}

std::vector<ListedUnit> list(Connection& c, const std::string& tenant_id,
                             const std::optional<std::vector<std::string>>& allowed,
                             const std::optional<Page>& page) {
    const auto allowed_json = as_json_array(allowed);
    std::vector<ListedUnit> units;
    // Reserves only when a page limit is given.
    if (page) {
        units.reserve(static_cast<std::size_t>(page->limit));
    }
    // ?2 filters by the allowed ids through SQLite's json_each, and ?3 and ?4 page by seq. For
    // example, allowed ["a","b"] with no page returns at most units a and b of the tenant, in seq
    // order; a missing start key falls back to seq 0, and a limit of -1 means no limit.
    auto rows = c.query(
        "SELECT " KORVEL_BU_COLUMNS " FROM business_units WHERE tenant_id = ?1 "
        "AND (?2 IS NULL OR aggregate_id IN (SELECT value FROM json_each(?2))) "
        "AND seq > COALESCE((SELECT seq FROM business_units WHERE aggregate_id = ?3), 0) "
        "ORDER BY seq LIMIT ?4",
        tenant_id, allowed_json, page ? page->start_key : std::nullopt, page ? page->limit : -1);
    while (rows.step()) {
        units.push_back(read_row<StoredJson>(rows));
    }
    return units;
}

// Returns the subset of `ids` that exist in this tenant; ids from other tenants or unknown ids are
// left out, and because of IN each found unit appears once even if it was passed twice.
std::vector<std::string> existing_ids(Connection& c, const std::string& tenant_id,
                                      const std::vector<std::string>& ids) {
    std::vector<std::string> found;
    auto rows = c.query("SELECT aggregate_id FROM business_units WHERE tenant_id = ? AND "
                        "aggregate_id IN (SELECT value FROM json_each(?))",
                        tenant_id, json(ids).dump());
    while (rows.step()) {
        found.push_back(rows.text(0));
    }
    return found;
}

// Matches the address without regard to case, and LIMIT 1 returns a single unit even if several
// share it.
std::optional<BusinessUnit> find_by_inbox(Connection& c, const std::string& email) {
    auto row = c.query("SELECT " KORVEL_BU_COLUMNS
                       " FROM business_units WHERE lower(inbox_email) = lower(?) LIMIT 1",
                       email);
    if (!row.step()) {
        return std::nullopt;
    }
    return read_row<json>(row);
}

// Excludes `except_id`, so a unit that keeps its own address when updated does not count as a
// clash.
bool inbox_taken(Connection& c, const std::string& email, const std::string& except_id) {
    auto row = c.query("SELECT 1 FROM business_units WHERE inbox_email = ? AND aggregate_id != ?",
                       email, except_id);
    return row.step();
}

// The configurations are serialised with to_column into the sixteen placeholders, in the order of
// KORVEL_BU_COLUMNS.
void insert(Connection& c, const BusinessUnit& u) {
    c.execute("INSERT INTO business_units (" KORVEL_BU_COLUMNS
              ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              u.aggregate_id, u.tenant_id, u.name, u.ident, u.vat_id, u.integration_type,
              u.inbox_email, u.read_inbox, u.extract_line_items, to_column(u.import_configuration),
              to_column(u.export_configuration), to_column(u.processing_configuration),
              to_column(u.notification_configuration), u.active, u.created_at, u.updated_at);
}

// Leaves tenant_id, integration_type and created_at as they were stored.
void update(Connection& c, const BusinessUnit& u) {
    c.execute(
        "UPDATE business_units SET name = ?, ident = ?, vat_id = ?, inbox_email = ?, read_inbox = "
        "?, "
        "extract_line_items = ?, import_configuration = ?, export_configuration = ?, "
        "processing_configuration = ?, notification_configuration = ?, active = ?, updated_at = ? "
        "WHERE aggregate_id = ?",
        u.name, u.ident, u.vat_id, u.inbox_email, u.read_inbox, u.extract_line_items,
        to_column(u.import_configuration), to_column(u.export_configuration),
        to_column(u.processing_configuration), to_column(u.notification_configuration), u.active,
        u.updated_at, u.aggregate_id);
}

// Returns true only if a row with this id was deleted.
bool remove(Connection& c, const std::string& id) {
    c.execute("DELETE FROM business_units WHERE aggregate_id = ?", id);
    return c.changes() > 0;
}

} // namespace korvel::store::business_unit_store
