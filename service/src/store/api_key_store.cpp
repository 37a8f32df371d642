/*
 * Maps ApiKey records to rows of the api_keys table. Every SELECT and the INSERT use one shared
 * column list, which read_row reads by position. The role is stored as text through kRoleText, and
 * the authorized unit ids are stored as a JSON array in a text column. Each function works on a
 * Connection the caller provides.
 */
#include "store/api_key_store.h"

#include <nlohmann/json.hpp>

namespace korvel::store::api_key_store {

using nlohmann::json;

namespace {
// A macro rather than a constant, so that it can be joined with string literals at compile time;
// read_row's column indexes follow this exact order.
#define KORVEL_API_KEY_COLUMNS                                                                     \
    "aggregate_id, tenant_id, name, value_hash, value_display, role, "                             \
    "processing_business_unit_id, authorized_business_unit_ids, active, created_at, updated_at"

ApiKey read_row(const Statement& row) {
    ApiKey k;
    k.aggregate_id = row.text(0);
    k.tenant_id = row.text(1);
    k.name = row.text(2);
    k.value_hash = row.text(3);
    k.value_display = row.text(4);
    // Turns the stored role text back into a Role; insert and update write it with kRoleText.text.
    k.role = kRoleText.stored(row.text(5));
    k.processing_business_unit_id = row.optional_text(6);
    // The column holds a JSON array of strings such as ["bu1","bu2"]; text that is not such an
    // array makes parse or get throw.
    k.authorized_business_unit_ids = json::parse(row.text(7)).get<std::vector<std::string>>();
    k.active = row.boolean(8);
    k.created_at = row.text(9);
    k.updated_at = row.text(10);
    return k;
}

// Returns only the first row; the lookup columns are expected to identify a single key.
std::optional<ApiKey> first(Statement rows) {
    if (!rows.step()) {
        return std::nullopt;
    }
    return read_row(rows);
}
} // namespace

std::optional<ApiKey> find(Connection& c, const std::string& id) {
    return first(
        c.query("SELECT " KORVEL_API_KEY_COLUMNS " FROM api_keys WHERE aggregate_id = ?", id));
}

// Callers hash the presented key first; the plain key value is not stored anywhere to compare
// against.
std::optional<ApiKey> find_by_hash(Connection& c, const std::string& value_hash) {
    return first(c.query("SELECT " KORVEL_API_KEY_COLUMNS " FROM api_keys WHERE value_hash = ?",
                         value_hash));
}

std::vector<ApiKey> list(Connection& c, const std::string& tenant_id,
                         const std::optional<Page>& page) {
    std::vector<ApiKey> keys;
    // Pages by seq: with a start_key whose row has seq 12 and a limit of 20, it returns up to 20
    // rows with seq above 12. A missing or null start_key falls back to 0, which starts at the
    // beginning, and in SQLite a limit of -1 means no limit.
    auto rows = c.query("SELECT " KORVEL_API_KEY_COLUMNS " FROM api_keys WHERE tenant_id = ?1 "
                        "AND seq > COALESCE((SELECT seq FROM api_keys WHERE aggregate_id = ?2), 0) "
                        "ORDER BY seq LIMIT ?3",
                        tenant_id, page ? page->start_key : std::nullopt, page ? page->limit : -1);
    while (rows.step()) {
        keys.push_back(read_row(rows));
    }
    return keys;
}

void insert(Connection& c, const ApiKey& k) {
    // The eleven placeholders follow KORVEL_API_KEY_COLUMNS in order, so the role and the id list
    // must be converted to text first.
    c.execute("INSERT INTO api_keys (" KORVEL_API_KEY_COLUMNS
              ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              k.aggregate_id, k.tenant_id, k.name, k.value_hash, k.value_display,
              std::string(kRoleText.text(k.role)), k.processing_business_unit_id,
              json(k.authorized_business_unit_ids).dump(), k.active, k.created_at, k.updated_at);
}

// Leaves tenant_id, value_hash, value_display and created_at untouched.
void update(Connection& c, const ApiKey& k) {
    c.execute("UPDATE api_keys SET name = ?, role = ?, processing_business_unit_id = ?, "
              "authorized_business_unit_ids = ?, active = ?, updated_at = ? WHERE aggregate_id = ?",
              k.name, std::string(kRoleText.text(k.role)), k.processing_business_unit_id,
              json(k.authorized_business_unit_ids).dump(), k.active, k.updated_at, k.aggregate_id);
}

// Returns true only when a row was actually deleted, based on changes() after this single
// statement; an unknown id returns false.
bool remove(Connection& c, const std::string& id) {
    c.execute("DELETE FROM api_keys WHERE aggregate_id = ?", id);
    return c.changes() > 0;
}

} // namespace korvel::store::api_key_store
