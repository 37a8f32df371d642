/*
 * Declares the in-memory form of one tenants row, with its configuration held as JSON values. The
 * defaults apply only to a Tenant built in code, since read_row sets all nineteen fields from the
 * row.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace korvel::store {

using nlohmann::json;

struct Tenant {
    std::string aggregate_id;
    std::string name;
    std::string language = "sl";
    std::string integration_type;
    json import_configuration;
    std::optional<std::string> import_secret;
    json export_configuration;
    json processing_configuration;
    bool setup_completed = false;
    bool reject_incomplete_documents = false;
    bool auto_confirm_eslog_invoices = false;
    json notification_configuration;
    bool developer_mode = false;
    json profile;
    std::optional<std::string> vat_id;
    bool active = true;
    std::string owner_email;
    std::string created_at;
    std::string updated_at;
};

} // namespace korvel::store
