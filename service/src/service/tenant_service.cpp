/*
 * Handles tenant reads and writes for the API. Each public method checks the caller's rank with
 * require_rank, opens a read or write transaction on context_.db, and loads the tenant through
 * managed so that only tenants the caller may see are reached. Writes work on a copy of the stored
 * tenant: they change it, stamp updated_at and hand it back to tenant_store. create and update
 * share apply, which decides which members of the body may change from two facts: whether the
 * caller edits as an operator and whether the tenant is new. to_json gives the one shape every
 * answer uses.
 */
#include "service/tenant_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/json_input.h"
#include "service/configuration.h"
#include "service/paging.h"
#include "store/tenant_store.h"

namespace korvel::service {

using store::Connection;
using store::Tenant;

// The sealed import_secret is never part of the answer. The import configuration goes through
// configuration::import_for_answer rather than being sent as stored, and a missing vat_id becomes
// JSON null.
json TenantService::to_json(const Tenant& t) {
    return {{"aggregate_id", t.aggregate_id},
            {"name", t.name},
            {"language", t.language},
            {"integration_type", t.integration_type},
            {"integration_configuration",
             {{"import_configuration", configuration::import_for_answer(t.import_configuration)},
              {"export_configuration", t.export_configuration},
              {"processing_configuration", t.processing_configuration}}},
            {"setup_completed", t.setup_completed},
            {"reject_incomplete_documents", t.reject_incomplete_documents},
            {"auto_confirm_eslog_invoices", t.auto_confirm_eslog_invoices},
            {"notification_configuration", t.notification_configuration},
            {"developer_mode", t.developer_mode},
            {"profile", t.profile},
            {"vat_id", t.vat_id ? json(*t.vat_id) : json(nullptr)},
            {"active", t.active},
            {"created_at", t.created_at},
            {"updated_at", t.updated_at},
            {"owner_email", t.owner_email}};
}

namespace {
// Applies the members of a tenant model; operators may change everything, tenant administrators
// neither the name nor how documents are typed and split.
void apply(Tenant& t, const json& body, bool operator_edit, const SecretBox& secrets,
           bool creating) {
    // Members that to_json writes but a body may not set are ignored, so an earlier answer can be
    // sent back as a model without being refused.
    input::Fields fields(body);
    fields.ignore({"aggregate_id", "created_at", "updated_at", "owner_email", "active", "profile",
                   "number_invoices_waiting_review"});
    // On create the name is required; on update it is optional. A tenant administrator's name is
    // read but dropped without an error, and only an operator's name is checked and stored.
    if (auto name = creating ? std::optional(fields.required_text("name")) : fields.text("name")) {
        if (operator_edit) {
            // A name made only of spaces and tabs counts as missing: "  " is refused, while " a "
            // is stored exactly as given.
            if (name->find_first_not_of(" \t") == std::string::npos) {
                throw validation_error("name", "Field 'name' is required.");
            }
            t.name = *name;
        }
    }
    if (auto language = fields.one_of("language", {"sl", "en"})) {
        t.language = *language;
    }
    if (auto type = fields.one_of("integration_type", {"ESLOG", "MINIMAX", "INFOR"})) {
        // Three cases are allowed: any type on create, the same type again, or ESLOG to MINIMAX.
        // MINIMAX back to ESLOG, and any change to or from INFOR, is refused.
        const bool allowed = creating || *type == t.integration_type ||
                             (t.integration_type == "ESLOG" && *type == "MINIMAX");
        if (!allowed) {
            throw validation_error("integration_type",
                                   "The integration type cannot change this way.");
        }
        t.integration_type = *type;
    } else if (creating) {
        throw validation_error("integration_type", "Field 'integration_type' is required.");
    }
    // Each flag is written only when present, so an update leaves absent flags as they were.
    for (auto [key, target] : {std::pair{"setup_completed", &t.setup_completed},
                               {"reject_incomplete_documents", &t.reject_incomplete_documents},
                               {"auto_confirm_eslog_invoices", &t.auto_confirm_eslog_invoices},
                               {"developer_mode", &t.developer_mode}}) {
        if (auto value = fields.boolean(key)) {
            *target = *value;
        }
    }
    if (auto vat = fields.text("vat_id", true)) {
        t.vat_id = *vat;
    }
    // The notification settings are replaced as a whole, not merged with the stored ones.
    if (fields.has("notification_configuration")) {
        fields.object("notification_configuration");
        t.notification_configuration =
            configuration::read_notifications(body["notification_configuration"], true);
    }
    if (fields.has("integration_configuration")) {
        fields.object("integration_configuration", false);
        auto integration = configuration::read_integration(body["integration_configuration"], true);
        // A tenant administrator cannot change document_type_name or batch_splitting: where both
        // the stored and the sent processing configuration hold such a key, the stored value is
        // copied over the sent one.
        if (!operator_edit && t.processing_configuration.is_object() &&
            integration.processing_configuration.is_object()) {
            for (const char* kept : {"document_type_name", "batch_splitting"}) {
                if (t.processing_configuration.contains(kept) &&
                    integration.processing_configuration.contains(kept)) {
                    integration.processing_configuration[kept] = t.processing_configuration[kept];
                }
            }
        }
        // This must be worked out before the merge below overwrites t.import_configuration. The
        // import kind counts as unchanged when both configurations are objects with equal "name"
        // members.
        const bool same_import_kind =
            t.import_configuration.is_object() && integration.import_configuration.is_object() &&
            t.import_configuration["name"] == integration.import_configuration["name"];
        t.import_configuration =
            configuration::merge_import(t.import_configuration, integration.import_configuration);
        // A newly sent secret is sealed with the SecretBox before it is kept. Without one, the
        // stored secret survives only while the import kind stays the same, so switching kinds
        // drops a secret that belonged to the other kind.
        if (integration.import_secret) {
            t.import_secret = secrets.seal(*integration.import_secret);
        } else if (!same_import_kind) {
            t.import_secret.reset();
        }
        // Export and processing configurations replace the stored ones outright; only the import
        // configuration is merged.
        t.export_configuration = integration.export_configuration;
        t.processing_configuration = integration.processing_configuration;
    }
    // Runs last, once every member above has been read.
    fields.reject_unknown();
}
} // namespace

// Operators (is_admin) pass for every existing tenant; anyone else passes only for the id equal to
// caller.tenant_id.
Tenant TenantService::managed(Connection& c, const Caller& caller, const std::string& id) const {
    auto tenant = store::tenant_store::find(c, id);
    if (!tenant || (!caller.is_admin() && id != caller.tenant_id)) {
        throw not_found("Tenant");
    }
    return *tenant;
}

// Loads the home tenant of the user, caller.user.tenant_id. For a non-admin it is found only when
// that id equals caller.tenant_id; otherwise the answer is not_found.
json TenantService::me(const Caller& caller) const {
    return context_.db.read(
        [&](Connection& c) { return to_json(managed(c, caller, caller.user.tenant_id)); });
}

// Operators only. The optional page is passed both to the store query and to list_answer, which
// shapes the paged answer.
json TenantService::list(const Caller& caller, const std::optional<store::Page>& page) const {
    require_rank(caller, "ADMIN");
    return context_.db.read([&](Connection& c) {
        return list_answer(store::tenant_store::list(c, page), page, to_json);
    });
}

json TenantService::get(const Caller& caller, const std::string& id) const {
    return context_.db.read([&](Connection& c) { return to_json(managed(c, caller, id)); });
}

json TenantService::create(const Caller& caller, const json& body) {
    require_rank(caller, "ADMIN");
    Tenant t;
    t.aggregate_id = crypto::uuid4();
    // Defaults are set before apply, so a body without notification_configuration keeps them and a
    // sent one replaces them.
    t.notification_configuration = configuration::default_notifications();
    // Both flags are true: the creating operator may set every member, and name and
    // integration_type become required.
    apply(t, body, true, context_.secrets, true);
    // Stamped after apply, so a body that fails validation throws before any timestamp or database
    // work.
    t.created_at = t.updated_at = clock::iso8601(clock::now_ms());
    return context_.db.write([&](Connection& c) {
        store::tenant_store::insert(c, t);
        return to_json(t);
    });
}

json TenantService::update(const Caller& caller, const std::optional<std::string>& tenant_id,
                           const json& body) {
    require_rank(caller, "TENANT_ADMIN");
    return context_.db.write([&](Connection& c) {
        // Without a tenant_id the caller's own caller.tenant_id is changed. Reading, applying and
        // storing all happen in one write, so the copy that is edited is the one just read.
        Tenant t = managed(c, caller, tenant_id.value_or(caller.tenant_id));
        // Only operators edit with operator rights; a TENANT_ADMIN gets the restricted rules in
        // apply.
        apply(t, body, caller.is_admin(), context_.secrets, false);
        t.updated_at = clock::iso8601(clock::now_ms());
        store::tenant_store::update(c, t);
        return to_json(t);
    });
}

void TenantService::remove(const Caller& caller, const std::string& id) {
    require_rank(caller, "ADMIN");
    context_.db.write([&](Connection& c) {
        // managed runs first, so an unknown id gives 404 before either conflict below is checked.
        const Tenant t = managed(c, caller, id);
        // A tenant must first be switched off through set_active. The tenant of the operator's own
        // user account can never be deleted.
        if (t.active) {
            throw ApiError(409, "TENANT_ACTIVE", "Deactivate the tenant before deleting it.");
        }
        if (id == caller.user.tenant_id) {
            throw ApiError(409, "OWN_TENANT", "Operators cannot delete their own tenant.");
        }
        store::tenant_store::remove(c, id);
    });
}

void TenantService::set_active(const Caller& caller, const std::string& id, const json& body) {
    require_rank(caller, "ADMIN");
    // The body is checked before the transaction opens, so a malformed request never touches the
    // database.
    input::Fields fields(body);
    const bool active = fields.required_boolean("active");
    fields.reject_unknown();
    context_.db.write([&](Connection& c) {
        Tenant t = managed(c, caller, id);
        // Only switching off the operator's own tenant is refused; switching it on is allowed.
        if (!active && id == caller.user.tenant_id) {
            throw ApiError(409, "OWN_TENANT", "Operators cannot disable their own tenant.");
        }
        t.active = active;
        t.updated_at = clock::iso8601(clock::now_ms());
        store::tenant_store::update(c, t);
    });
}

json TenantService::update_profile(const Caller& caller, const std::string& id, const json& body) {
    require_rank(caller, "TENANT_ADMIN");
    input::Fields fields(body);
    // The profile must be present as an object; anything else fails the same way as a missing one.
    const json* profile = fields.object("profile", false);
    if (!profile) {
        throw validation_error("profile", "Field 'profile' is required.");
    }
    // The profile is read before the transaction opens.
    json read = configuration::read_profile(*profile);
    fields.reject_unknown();
    return context_.db.write([&](Connection& c) {
        Tenant t = managed(c, caller, id);
        // The whole stored profile is replaced. vat_id follows the profile only when the profile
        // holds a string; otherwise the tenant keeps its existing vat_id.
        t.profile = read;
        if (read["vat_id"].is_string()) {
            t.vat_id = read["vat_id"].get<std::string>();
        }
        t.updated_at = clock::iso8601(clock::now_ms());
        store::tenant_store::update(c, t);
        return to_json(t);
    });
}

} // namespace korvel::service
