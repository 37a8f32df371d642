/*
 * Declares the stored records for tenants, business units and users, the key-set Page, and the
 * JSON-column conversions. The records hold nlohmann json fields for their configurations and
 * profiles, which pass through to_column and from_column. A default-constructed record is active;
 * tenants and users default their language or locale to "sl".
 */
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace korvel::store {

using nlohmann::json;

// Key-set paging: `limit` records after the record whose id is `start_key`.
struct Page {
    int limit = 0;
    std::optional<std::string> start_key;
};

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

// A default-constructed User starts as confirmed, not unconfirmed.
enum class AccountStatus { unconfirmed, confirmed, force_change_password };

struct User {
    std::string aggregate_id;
    std::string tenant_id;
    std::string name;
    std::string email;
    std::string role;
    // A new user starts with the single entry "*" rather than an empty list.
    std::vector<std::string> authorized_business_unit_ids{"*"};
    bool active = true;
    std::string locale = "sl";
    std::string password_hash;
    AccountStatus account_status = AccountStatus::confirmed;
    std::int64_t password_set_at = 0;
    // Both the failure count and locked_until start at zero for a new user.
    int failed_sign_ins = 0;
    std::int64_t locked_until = 0;
    std::string created_at;
    std::string updated_at;
};

// JSON columns: SQL NULL and JSON null are the same thing.
std::optional<std::string> to_column(const json& value);
json from_column(const std::optional<std::string>& text);

} // namespace korvel::store
