/*
 * Stores uploaded log batches with the JSON body serialized to text, and parses the body again
 * when reading. list returns every batch in upload order; list_for_tenant filters by tenant and
 * can also filter by a machine id inside the body.
 */
#include "store/uploaded_log_store.h"

namespace korvel::store::uploaded_log_store {

void insert(Connection& c, const UploadedLog& log) {
    c.execute(
        "INSERT INTO uploaded_logs (tenant_id, user_id, received_at, body) VALUES (?, ?, ?, ?)",
        log.tenant_id, log.user_id, log.received_at, log.body.dump());
}

namespace {
template <typename Rows> std::vector<UploadedLog> read_all(Rows rows) {
    std::vector<UploadedLog> logs;
    while (rows.step()) {
        logs.push_back({rows.optional_text(0), rows.optional_text(1), rows.text(2),
                        nlohmann::json::parse(rows.text(3))});
    }
    return logs;
}
} // namespace

std::vector<UploadedLog> list(Connection& c) {
    return read_all(
        c.query("SELECT tenant_id, user_id, received_at, body FROM uploaded_logs ORDER BY seq"));
}

// machine_id is bound twice. When it is null, the IS NULL test passes every row; otherwise only
// bodies whose session_metadata.machine_id equals it match.
std::vector<UploadedLog> list_for_tenant(Connection& c, const std::string& tenant_id,
                                         const std::optional<std::string>& machine_id) {
    return read_all(c.query(
        "SELECT tenant_id, user_id, received_at, body FROM uploaded_logs WHERE tenant_id = ? "
        "AND (? IS NULL OR json_extract(body, '$.session_metadata.machine_id') = ?) "
        "ORDER BY seq DESC",
        tenant_id, machine_id, machine_id));
}

} // namespace korvel::store::uploaded_log_store
