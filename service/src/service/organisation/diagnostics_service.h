#pragma once

#include "service/context.h"
#include "service/identity/access.h"
#include "store/uploaded_log_store.h"

namespace korvel::service {

// Log batches the clients upload, kept with who sent them.
class DiagnosticsService {
public:
    explicit DiagnosticsService(Context& context) : context_(context) {}

    // `messages` and `session_metadata` as the client sent them.
    void store_log(const Caller& caller, const nlohmann::json& messages,
                   const nlohmann::json& session_metadata);
    std::vector<store::uploaded_log_store::UploadedLog> uploaded_logs() const;
    // For operators: the batches of the caller's (overridden) tenant, newest first.
    std::vector<store::uploaded_log_store::UploadedLog>
    tenant_logs(const Caller& caller, const std::optional<std::string>& machine_id) const;

private:
    Context& context_;
};

} // namespace korvel::service
