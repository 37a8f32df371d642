#include "store/uploaded_log_store.h"

namespace korvel::store::uploaded_log_store {

void insert(Connection& c, const UploadedLog& log) {
    c.execute(
        "INSERT INTO uploaded_logs (tenant_id, user_id, received_at, body) VALUES (?, ?, ?, ?)",
        log.tenant_id, log.user_id, log.received_at, log.body.dump());
}

std::vector<UploadedLog> list(Connection& c) {
    std::vector<UploadedLog> logs;
    auto rows =
        c.query("SELECT tenant_id, user_id, received_at, body FROM uploaded_logs ORDER BY seq");
    while (rows.step()) {
        logs.push_back({rows.optional_text(0), rows.optional_text(1), rows.text(2),
                        nlohmann::json::parse(rows.text(3))});
    }
    return logs;
}

} // namespace korvel::store::uploaded_log_store
