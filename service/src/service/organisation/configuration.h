#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The configuration objects tenants and business units carry, checked member by member.
namespace korvel::service::configuration {

using nlohmann::json;

struct Integration {
    json import_configuration;
    json export_configuration;
    json processing_configuration;
    // The Minimax password or Azure client secret that came with the import configuration;
    // nullopt when none was typed (an edit keeps the stored one).
    std::optional<std::string> import_secret;
};

// `integration_configuration` of a request; `for_tenant` selects which import kinds fit.
Integration read_integration(const json& input, bool for_tenant);
// Refuses an export folder on a device (\\.\, \\?\, NUL, COM1 ...) and, unless the
// administrators allow network folders, on a share (\\server\share): every clerk's host opens
// that folder, and on Windows a share receives the clerk's credentials.
void check_export_folder(const json& export_configuration, bool network_folders_allowed);
json read_notifications(const json& input, bool for_tenant);
json default_notifications();
json read_profile(const json& input);
// The import configuration as answers show it: names end in ResponseDto and secrets are left out.
json import_for_answer(const json& stored);
// The import configuration of an edit, keeping what an edit does not resend (Azure ids).
json merge_import(const json& stored, const json& sent);

} // namespace korvel::service::configuration
