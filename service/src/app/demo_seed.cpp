#include "app/demo_seed.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "service/identity/password.h"
#include "service/organisation/configuration.h"
#include "standins/company_register.h"
#include "standins/minimax.h"
#include "store/business_unit_store.h"
#include "store/tenant_store.h"
#include "store/user_store.h"

#include <fstream>
#include <map>
#include <stdexcept>

namespace korvel::app {

using nlohmann::json;
using store::Connection;

namespace {
// Parsing does not throw. A missing file or bad JSON gives a stream failure or a value that is not
// an object, and both raise one readable error.
json read_file(const std::filesystem::path& file) {
    std::ifstream in(file);
    json demo = json::parse(in, nullptr, false);
    if (!in || !demo.is_object()) {
        throw std::runtime_error("the demo file " + file.string() + " is missing or not JSON");
    }
    return demo;
}

// Returns a value only for a present string. A missing key, null or number gives nullopt.
std::optional<std::string> optional_text(const json& object, const char* key) {
    return object.contains(key) && object[key].is_string()
               ? std::optional(object[key].get<std::string>())
               : std::nullopt;
}

void seed_tenant(service::Context& context, Connection& c, const json& t) {
    const auto now = clock::iso8601(clock::now_ms());
    store::Tenant tenant;
    // The file may fix ids; otherwise each seed makes a fresh uuid4, so ids differ between fresh
    // databases.
    tenant.aggregate_id = t.value("aggregate_id", crypto::uuid4());
    // at() throws when a required key is missing, which stops the whole seed.
    tenant.name = t.at("name");
    tenant.language = t.value("language", "sl");
    tenant.integration_type = t.at("integration_type");
    const auto integration = service::configuration::read_integration(
        t.value("integration_configuration", json::object()), true);
    tenant.import_configuration = integration.import_configuration;
    tenant.export_configuration = integration.export_configuration;
    tenant.processing_configuration = integration.processing_configuration;
    // A secret is stored sealed by the secret box, never as read from the file.
    if (integration.import_secret) {
        tenant.import_secret = context.secrets.seal(*integration.import_secret);
    }
    tenant.setup_completed = t.value("setup_completed", false);
    tenant.reject_incomplete_documents = t.value("reject_incomplete_documents", false);
    tenant.auto_confirm_eslog_invoices = t.value("auto_confirm_eslog_invoices", false);
    tenant.developer_mode = t.value("developer_mode", false);
    tenant.notification_configuration = service::configuration::read_notifications(
        t.value("notification_configuration", json()), true);
    tenant.profile =
        t.contains("profile") ? service::configuration::read_profile(t["profile"]) : json(nullptr);
    tenant.vat_id = optional_text(t, "vat_id");
    tenant.owner_email = t.value("owner_email", "");
    tenant.created_at = tenant.updated_at = now;
    store::tenant_store::insert(c, tenant);

    if (t.contains("identity_provider")) {
        // One identity-provider row is added per email domain, all pointing at this tenant.
        for (const auto& domain : t["identity_provider"].at("email_domains")) {
            store::tenant_store::add_identity_provider(c, domain, t["identity_provider"].at("name"),
                                                       tenant.aggregate_id);
        }
    }

    // Maps each unit's "key", or its name when there is no key, to its id so that users can name
    // their units.
    std::map<std::string, std::string> unit_ids;
    for (const auto& u : t.value("business_units", json::array())) {
        store::BusinessUnit unit;
        unit.aggregate_id = u.value("aggregate_id", crypto::uuid4());
        unit.tenant_id = tenant.aggregate_id;
        unit.name = u.at("name");
        unit.ident = u.value("ident", "");
        unit.vat_id = optional_text(u, "vat_id");
        unit.integration_type = u.at("integration_type");
        unit.inbox_email = optional_text(u, "inbox_email");
        unit.read_inbox = u.value("read_inbox", true);
        unit.extract_line_items = u.value("extract_line_items", false);
        const auto unit_integration = service::configuration::read_integration(
            u.value("integration_configuration", json::object()), false);
        unit.import_configuration = unit_integration.import_configuration;
        unit.export_configuration = unit_integration.export_configuration;
        unit.processing_configuration = unit_integration.processing_configuration;
        unit.created_at = unit.updated_at = now;
        store::business_unit_store::insert(c, unit);
        unit_ids[u.value("key", unit.name)] = unit.aggregate_id;
    }

    for (const auto& u : t.value("users", json::array())) {
        store::User user;
        user.aggregate_id = u.value("aggregate_id", crypto::uuid4());
        user.tenant_id = tenant.aggregate_id;
        user.name = u.at("name");
        user.email = u.at("email");
        const auto role = store::kRoleText.parse(u.at("role").get<std::string>());
        // An unknown role throws and leaves seed_tenant with the error.
        if (!role) {
            throw std::runtime_error("The demo user " + user.email + " has an unknown role.");
        }
        user.role = *role;
        user.locale = u.value("locale", "sl");
        user.authorized_business_unit_ids.clear();
        // The default ["*"] grants every unit. Any other key must name a unit of this tenant, or
        // unit_ids.at throws.
        for (const auto& key : u.value("business_units", json::array({"*"}))) {
            user.authorized_business_unit_ids.push_back(key == "*" ? "*" : unit_ids.at(key));
        }
        const std::string status = u.value("status", "CONFIRMED");
        // "FORCE_CHANGE_PASSWORD" and "UNCONFIRMED" map to their statuses; any other value, or
        // none, means confirmed.
        user.account_status = status == "FORCE_CHANGE_PASSWORD"
                                  ? store::AccountStatus::force_change_password
                              : status == "UNCONFIRMED" ? store::AccountStatus::unconfirmed
                                                        : store::AccountStatus::confirmed;
        // Only the hash of the file's password is stored.
        user.password_hash = service::password::hash(u.at("password"));
        user.password_set_at = clock::now_s();
        user.created_at = user.updated_at = now;
        store::user_store::insert(c, user);
    }
}
} // namespace

bool seed_demo(service::Context& context, const std::filesystem::path& file) {
    // The emptiness check runs before the file is read, so a database that already has tenants
    // never opens the file.
    const bool empty = context.db.read(
        [](Connection& c) { return store::tenant_store::list(c, std::nullopt).empty(); });
    if (!empty) {
        return false;
    }
    const json demo = read_file(file);
    context.db.write([&](Connection& c) {
        for (const auto& account : demo.value("minimax_accounts", json::array())) {
            // Account passwords are hashed too before they are stored.
            standins::Minimax::add_account(c, account.at("username"),
                                           service::password::hash(account.at("password")));
            for (const auto& o : account.value("organisations", json::array())) {
                standins::Minimax::add_organisation(
                    c, {o.at("organization_id"), o.at("organization_name"),
                        o.value("api_access", true), account.at("username")});
                for (const auto& s : o.value("suppliers", json::array())) {
                    // A missing supplier field becomes an empty string.
                    auto field = [&](const char* key) { return s.value(key, std::string()); };
                    standins::Minimax::add_supplier(
                        c, o.at("organization_id"),
                        {0, field("name"), field("tax_number"), field("street_and_number"),
                         field("postal_code"), field("city"), field("country_code"),
                         field("currency_code")});
                }
            }
        }
        for (const auto& company : demo.value("company_register", json::array())) {
            standins::CompanyRegister::add(c, company.at("country_code"), company.at("vat_id"),
                                           {company.value("name", ""), company.value("address", ""),
                                            company.value("city", ""),
                                            company.value("postal_code", "")});
        }
        // "tenants" is required; at() throws when it is absent.
        for (const auto& tenant : demo.at("tenants")) {
            seed_tenant(context, c, tenant);
        }
    });
    return true;
}

std::string demo_sign_in_help(const std::filesystem::path& file) {
    const json demo = read_file(file);
    // Lists each user as name, role and tenant, adding a note for users who must change their
    // password or are unconfirmed.
    std::string help =
        "Sign in with one of these users (passwords are in " + file.string() + "):\n";
    for (const auto& tenant : demo.at("tenants")) {
        for (const auto& user : tenant.value("users", json::array())) {
            help += "  " + user.at("name").get<std::string>() + " (" +
                    user.at("role").get<std::string>() + ", " +
                    tenant.at("name").get<std::string>() + ")" +
                    (user.value("status", "") == "FORCE_CHANGE_PASSWORD"
                         ? ", must choose a new password"
                         : "") +
                    (user.value("status", "") == "UNCONFIRMED" ? ", not confirmed" : "") + "\n";
        }
    }
    return help;
}

void load_oppis_users(standins::Oppis& oppis, const std::filesystem::path& file) {
    // Each entry must be a string; get<std::string>() throws otherwise.
    for (const auto& email : read_file(file).value("oppis_users", json::array())) {
        oppis.add_user(email.get<std::string>());
    }
}

} // namespace korvel::app
