/*
 * Stores log batches that clients upload, stamped with the caller's tenant, user and the current
 * time, and reads them back either all together or for the caller's tenant alone. Reading for a
 * tenant requires the admin role.
 */
#include "service/organisation/diagnostics_service.h"

#include "core/clock.h"

namespace korvel::service {

void DiagnosticsService::store_log(const Caller& caller, const nlohmann::json& messages,
                                   const nlohmann::json& session_metadata) {
    nlohmann::json body = {{"messages", messages}};
    // session_metadata is added only when it is not null, so stored bodies may lack that key.
    if (!session_metadata.is_null()) {
        body["session_metadata"] = session_metadata;
    }
    context_.db.write([&](store::Connection& c) {
        store::uploaded_log_store::insert(
            c, {caller.tenant_id, caller.user.aggregate_id, clock::iso8601(clock::now_ms()), body});
    });
}

std::vector<store::uploaded_log_store::UploadedLog> DiagnosticsService::uploaded_logs() const {
    return context_.db.read(store::uploaded_log_store::list);
}

std::vector<store::uploaded_log_store::UploadedLog>
DiagnosticsService::tenant_logs(const Caller& caller,
                                const std::optional<std::string>& machine_id) const {
    // The role check comes before the read, so a refused caller never touches the database.
    require_role(caller, Role::admin);
    return context_.db.read([&](store::Connection& c) {
        return store::uploaded_log_store::list_for_tenant(c, caller.tenant_id, machine_id);
    });
}

} // namespace korvel::service
