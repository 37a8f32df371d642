#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace korvel::store {

using nlohmann::json;

struct BusinessUnit {
    std::string aggregate_id;
    std::string tenant_id;
    std::string name;
    std::string ident;
    std::optional<std::string> vat_id;
    std::string integration_type;
    std::optional<std::string> inbox_email;
    bool read_inbox = true;
    bool extract_line_items = false;
    json import_configuration;
    json export_configuration;
    json processing_configuration;
    json notification_configuration;
    bool active = true;
    std::string created_at;
    std::string updated_at;
};

} // namespace korvel::store
