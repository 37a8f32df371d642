/*
 * Validates and normalises the JSON configuration objects that tenants and business units carry,
 * and reshapes stored import objects for answers and edits. Each object is recognised by its
 * "name" member and looked up in a fixed table of shapes. A shape says which slot (import, export
 * or processing) the object may fill, whether only tenants may use it, which members it has and of
 * what kind, and which member carries a secret. read_integration runs read_object once per slot;
 * read_object fills every listed member with its sent value or an empty default and moves any
 * secret out into the Integration instead of the stored JSON. Separate checks cover export
 * folders, notification settings and profiles.
 */
#include "service/organisation/configuration.h"

#include "core/errors.h"
#include "core/json_input.h"

#include <map>
#include <regex>
#include <vector>

namespace korvel::service::configuration {

namespace {
// How read_object fills a member: text defaults to "", nullable_text to null, flag to false, and
// flow to one of two fixed words.
enum class Kind { text, nullable_text, flag, flow };
struct Member {
    const char* key;
    Kind kind;
};
// The place in integration_configuration where a shape may appear; read_object refuses a shape
// sent for any other slot.
enum class Slot { import_slot, export_slot, processing_slot };
struct Shape {
    Slot slot;
    // When true, read_object accepts the shape only when for_tenant is true.
    bool tenant_only;
    std::vector<Member> members;
    // Key of the member holding a secret, or nullptr when the shape has none; the secret is read
    // but never copied into the result.
    const char* secret = nullptr;
};

// Built once on first call as a function-local static, so every lookup shares one table keyed by
// the "name" value read_object sees.
const std::map<std::string, Shape>& shapes() {
    static const std::map<std::string, Shape> all = {
        {"AzureConfigurationCreateDto",
         {Slot::import_slot,
          true,
          {{"azure_tenant_id", Kind::text}, {"azure_client_id", Kind::text}, {"email", Kind::text}},
          "azure_client_secret"}},
        {"MinimaxImportExportConfigurationCreateDto",
         {Slot::import_slot, true, {{"username", Kind::text}}, "password"}},
        {"BusinessUnitEmailImportConfigurationDto",
         {Slot::import_slot, false, {{"email", Kind::text}, {"read_directly", Kind::flag}}}},
        {"EmailExportConfigurationDto",
         {Slot::export_slot,
          false,
          {{"email", Kind::text}, {"export_eslog_envelope", Kind::flag}}}},
        {"FolderExportConfigurationDto",
         {Slot::export_slot,
          false,
          {{"folder_path", Kind::text}, {"export_eslog_envelope", Kind::flag}}}},
        {"ApiExportConfigurationDto",
         {Slot::export_slot, false, {{"export_eslog_envelope", Kind::flag}}}},
        {"ProcessingConfigurationDto",
         {Slot::processing_slot,
          false,
          {{"document_type_name", Kind::text},
           {"batch_splitting", Kind::flag},
           {"processing_flow", Kind::flow},
           {"check_unique_invoices", Kind::flag},
           {"add_timestamp_prefix_to_exported_invoices", Kind::flag}}}},
        {"MinimaxProcessingConfigurationDto",
         {Slot::processing_slot,
          false,
          {{"attach_email_to_invoice", Kind::flag},
           {"ignore_small_attachments", Kind::flag},
           {"send_eslog_after_processing", Kind::flag},
           {"minimax_inbox_email_address", Kind::nullable_text},
           {"processing_flow", Kind::flow},
           {"batch_splitting", Kind::flag}}}},
    };
    return all;
}

// One configuration object; absent members get their empty value so answers always carry them.
json read_object(const json& input, Slot slot, bool for_tenant, const std::string& path,
                 std::optional<std::string>& secret) {
    // An absent or null slot stays null rather than becoming an empty object.
    if (input.is_null()) {
        return nullptr;
    }
    input::Fields fields(input, path + ".");
    const std::string name = fields.required_text("name");
    // "EmptyConfiguration" fits every slot and carries only its name; any other member is handed
    // to reject_unknown.
    if (name == "EmptyConfiguration") {
        fields.reject_unknown();
        return {{"name", name}};
    }
    const auto shape = shapes().find(name);
    // An unknown name, a shape in the wrong slot, or a tenant-only shape sent for a business unit
    // all give the same error. For example, "EmailExportConfigurationDto" sent as
    // import_configuration fails here because its slot is export_slot.
    if (shape == shapes().end() || shape->second.slot != slot ||
        (shape->second.tenant_only && !for_tenant)) {
        throw validation_error(path + ".name",
                               "Configuration '" + name + "' does not belong here.");
    }
    json result = {{"name", name}};
    // Every member the shape lists is written, sent or not, so stored objects and answers always
    // have the full set of keys.
    for (const auto& member : shape->second.members) {
        switch (member.kind) {
        case Kind::text:
            result[member.key] = fields.text(member.key).value_or("");
            break;
        case Kind::nullable_text: {
            const auto value = fields.text(member.key, true);
            result[member.key] = value ? json(*value) : json(nullptr);
            break;
        }
        case Kind::flag:
            result[member.key] = fields.boolean(member.key).value_or(false);
            break;
        case Kind::flow:
            // The fallback depends on the shape: "MinimaxProcessingConfigurationDto" without
            // processing_flow gets "DIRECT_EXPORT", "ProcessingConfigurationDto" gets
            // "REVIEW_REQUIRED".
            result[member.key] =
                fields.one_of(member.key, {"REVIEW_REQUIRED", "DIRECT_EXPORT"})
                    .value_or(name == "MinimaxProcessingConfigurationDto" ? "DIRECT_EXPORT"
                                                                          : "REVIEW_REQUIRED");
            break;
        }
    }
    if (shape->second.secret) {
        const auto typed = fields.text(shape->second.secret, true);
        // An omitted, null or empty secret leaves the caller's optional untouched, so the value
        // passed in (nullopt from a fresh Integration) survives.
        if (typed && !typed->empty()) {
            secret = *typed;
        }
    }
    // Runs after every expected member and the secret were read through fields.
    fields.reject_unknown();
    return result;
}
} // namespace

void check_export_folder(const json& export_configuration, bool network_folders_allowed) {
    if (!export_configuration.is_object() ||
        export_configuration.value("name", "") != "FolderExportConfigurationDto") {
        return;
    }
    const std::string path = export_configuration.value("folder_path", "");
    const std::string field = "integration_configuration.export_configuration.folder_path";
    // Matches namespace prefixes such as "\\.\" or "\\?\" with either slash at the start of the
    // path.
    static const std::regex device_namespace(R"(^[/\\]{2}[.?][/\\]|^[/\\]\?\?[/\\])");
    // Matches a reserved name as a whole path segment, with or without an extension and in any
    // case: "C:\out\nul.txt" and "COM1" match, "C:\console" does not.
    static const std::regex device_name(
        R"((^|[/\\])(CON|PRN|AUX|NUL|CONIN\$|CONOUT\$|COM[0-9]|LPT[0-9])(\.[^/\\]*)?([/\\]|$))",
        std::regex::icase);
    // Device paths are refused even when network folders are allowed, so this check comes first.
    if (std::regex_search(path, device_namespace) || std::regex_search(path, device_name)) {
        throw validation_error(field, "Device paths are not allowed as export folders.");
    }
    // Any path starting with two slashes counts as a share; device paths already failed above.
    static const std::regex share(R"(^[/\\]{2})");
    if (!network_folders_allowed && std::regex_search(path, share)) {
        throw validation_error(field, "Network folders (\\\\server\\share) are not allowed as "
                                      "export folders.");
    }
}

Integration read_integration(const json& input, bool for_tenant) {
    const std::string path = "integration_configuration";
    input::Fields fields(input, path + ".");
    Integration result;
    // Returns the sent member or a static null that outlives the call; fields.object is called
    // with the key before the member is looked up.
    auto member = [&](const char* key) -> const json& {
        static const json null_value;
        fields.object(key);
        return input.contains(key) ? input.at(key) : null_value;
    };
    // Only import shapes declare a secret, so this receives nothing; read_object still needs
    // somewhere to write.
    std::optional<std::string> no_secret;
    result.import_configuration =
        read_object(member("import_configuration"), Slot::import_slot, for_tenant,
                    path + ".import_configuration", result.import_secret);
    result.export_configuration =
        read_object(member("export_configuration"), Slot::export_slot, for_tenant,
                    path + ".export_configuration", no_secret);
    result.processing_configuration =
        read_object(member("processing_configuration"), Slot::processing_slot, for_tenant,
                    path + ".processing_configuration", no_secret);
    fields.reject_unknown();
    return result;
}

json default_notifications() {
    return {{"notification_emails", json::array()},
            {"notify_new_document", false},
            {"auto_response_new_document", false},
            {"send_daily_summary", false}};
}

json read_notifications(const json& input, bool for_tenant) {
    // A missing notification_configuration gives tenants the default settings and anything else
    // null.
    if (input.is_null()) {
        return for_tenant ? default_notifications() : json(nullptr);
    }
    input::Fields fields(input, "notification_configuration.");
    static const std::regex address(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
    const auto emails =
        fields.text_list("notification_emails").value_or(std::vector<std::string>{});
    for (const auto& email : emails) {
        if (!std::regex_match(email, address)) {
            throw validation_error("notification_configuration.notification_emails",
                                   "Not an e-mail address: " + email);
        }
    }
    json result = {{"notification_emails", emails},
                   {"notify_new_document", fields.boolean("notify_new_document").value_or(false)},
                   {"auto_response_new_document",
                    fields.boolean("auto_response_new_document").value_or(false)},
                   {"send_daily_summary", fields.boolean("send_daily_summary").value_or(false)}};
    fields.reject_unknown();
    return result;
}

json read_profile(const json& input) {
    input::Fields fields(input, "profile.");
    json profile = json::object();
    // All eight keys are always present in the result, null when not sent.
    for (const char* key : {"company_name", "address", "city", "postal_code", "country", "vat_id",
                            "phone_number", "billing_email"}) {
        const auto value = fields.text(key, true);
        profile[key] = value ? json(*value) : json(nullptr);
    }
    const auto& country = profile["country"];
    // Only a sent country is checked: "SI" passes, "si" and "SVN" fail.
    if (country.is_string() &&
        !std::regex_match(country.get<std::string>(), std::regex("^[A-Z]{2}$"))) {
        throw validation_error("profile.country", "The country is a two-letter ISO 3166 code.");
    }
    fields.reject_unknown();
    return profile;
}

// Non-objects, such as a null import, come back as they are.
json import_for_answer(const json& stored) {
    if (!stored.is_object()) {
        return stored;
    }
    const std::string name = stored.value("name", "");
    // Only the username is kept, so the secret never reaches an answer.
    if (name == "MinimaxImportExportConfigurationCreateDto") {
        return {{"name", "MinimaxImportExportConfigurationResponseDto"},
                {"username", stored.value("username", "")}};
    }
    if (name == "AzureConfigurationCreateDto") {
        // Only the e-mail is kept; the tenant and client ids are dropped as well as the secret.
        return {{"name", "AzureConfigurationResponseDto"}, {"email", stored.value("email", "")}};
    }
    return stored;
}

json merge_import(const json& stored, const json& sent) {
    // Anything but an edit that keeps the same "AzureConfigurationCreateDto" kind is taken exactly
    // as sent.
    if (!stored.is_object() || !sent.is_object() ||
        stored.value("name", "") != sent.value("name", "") ||
        sent.value("name", "") != "AzureConfigurationCreateDto") {
        return sent;
    }
    json merged = sent;
    for (const char* key : {"azure_tenant_id", "azure_client_id"}) {
        // An empty id means not resent: stored azure_tenant_id "t1" and sent "" give "t1" in the
        // merged object.
        if (merged.value(key, "").empty()) {
            merged[key] = stored.value(key, "");
        }
    }
    return merged;
}

} // namespace korvel::service::configuration
