#pragma once

#include "store/database.h"

#include <nlohmann/json.hpp>

// Log batches the clients upload for diagnosis, kept as they were sent.
namespace korvel::store::uploaded_log_store {

struct UploadedLog {
    std::optional<std::string> tenant_id;
    std::optional<std::string> user_id;
    std::string received_at;
    nlohmann::json body;
};

void insert(Connection& c, const UploadedLog& log);
std::vector<UploadedLog> list(Connection& c);
// One tenant's batches, newest first; with `machine_id`, only those that computer sent.
std::vector<UploadedLog> list_for_tenant(Connection& c, const std::string& tenant_id,
                                         const std::optional<std::string>& machine_id);

} // namespace korvel::store::uploaded_log_store
