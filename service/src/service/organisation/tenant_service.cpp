/*
 * Reads, creates, edits, activates and deletes tenant records, each inside a single database read
 * or write callback. Every lookup goes through managed, which hides tenants the caller may not
 * manage behind a not-found error. create and update both pass the request through apply, which
 * decides member by member what an operator, a tenant administrator or a creation may change.
 * update guards against lost edits by comparing the client's read_version with the stored
 * updated_at inside the same write.
 */
#include "service/organisation/tenant_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/log.h"
#include "service/organisation/configuration.h"
#include "store/tenant_store.h"

namespace korvel::service {

using store::Connection;
using store::Tenant;

// Operators may change everything; tenant administrators neither the name nor how documents are
// typed and split.
void TenantService::apply(Tenant& t, const TenantInput& in, bool operator_edit,
                          bool creating) const {
    // A name from a tenant administrator is ignored without an error; only spaces and tabs count
    // as blank, so "  \t" is refused.
    if (in.name && operator_edit) {
        if (in.name->find_first_not_of(" \t") == std::string::npos) {
            throw validation_error("name", "Field 'name' is required.");
        }
        t.name = *in.name;
    } else if (creating) {
        throw validation_error("name", "Field 'name' is required.");
    }
    if (in.language) {
        t.language = *in.language;
    }
    // Allowed: any type on creation, resending the current type, or moving from "ESLOG" to
    // "MINIMAX". "MINIMAX" to "ESLOG" throws.
    if (in.integration_type) {
        const bool allowed = creating || *in.integration_type == t.integration_type ||
                             (t.integration_type == "ESLOG" && *in.integration_type == "MINIMAX");
        if (!allowed) {
            throw validation_error("integration_type",
                                   "The integration type cannot change this way.");
        }
        t.integration_type = *in.integration_type;
    } else if (creating) {
        throw validation_error("integration_type", "Field 'integration_type' is required.");
    }
    // Each pair links an optional request flag to its tenant field; the test is for presence, so a
    // sent false is written too.
    for (auto [value, target] : {std::pair{&in.setup_completed, &t.setup_completed},
                                 {&in.reject_incomplete_documents, &t.reject_incomplete_documents},
                                 {&in.auto_confirm_eslog_invoices, &t.auto_confirm_eslog_invoices},
                                 {&in.developer_mode, &t.developer_mode}}) {
        if (*value) {
            *target = **value;
        }
    }
    if (in.vat_id) {
        t.vat_id = *in.vat_id;
    }
    if (in.notification_configuration) {
        t.notification_configuration = *in.notification_configuration;
    }
    // The folder is checked before any integration member is copied into t.
    if (in.integration) {
        configuration::check_export_folder(in.integration->export_configuration,
                                           context_.settings.network_export_folders);
        auto integration = *in.integration;
        // For tenant administrators, document_type_name and batch_splitting take their stored
        // values whenever both old and new processing objects have them. Stored batch_splitting
        // true with false sent stays true.
        if (!operator_edit && t.processing_configuration.is_object() &&
            integration.processing_configuration.is_object()) {
            for (const char* kept : {"document_type_name", "batch_splitting"}) {
                if (t.processing_configuration.contains(kept) &&
                    integration.processing_configuration.contains(kept)) {
                    integration.processing_configuration[kept] = t.processing_configuration[kept];
                }
            }
        }
        // Computed before merge_import overwrites t.import_configuration; after that assignment it
        // would compare the merged object with itself.
        const bool same_import_kind =
            t.import_configuration.is_object() && integration.import_configuration.is_object() &&
            t.import_configuration["name"] == integration.import_configuration["name"];
        t.import_configuration =
            configuration::merge_import(t.import_configuration, integration.import_configuration);
        // A typed secret is sealed and replaces the stored one. With none typed, the stored secret
        // stays for the same import kind and is dropped when the kind changes, so a secret never
        // carries over to another kind.
        if (integration.import_secret) {
            t.import_secret = context_.secrets.seal(*integration.import_secret);
        } else if (!same_import_kind) {
            t.import_secret.reset();
        }
        // Export and processing objects are replaced whole; only the import object is merged.
        t.export_configuration = integration.export_configuration;
        t.processing_configuration = integration.processing_configuration;
    }
}

Tenant TenantService::managed(Connection& c, const Caller& caller, const std::string& id) const {
    auto tenant = store::tenant_store::find(c, id);
    // An unknown id and a tenant the caller may not manage give the same 404.
    if (!tenant || (!caller.is_admin() && id != caller.tenant_id)) {
        throw not_found("Tenant");
    }
    return *tenant;
}

Tenant TenantService::me(const Caller& caller) const {
    // Uses the user's own tenant_id rather than caller.tenant_id.
    return context_.db.read(
        [&](Connection& c) { return managed(c, caller, caller.user.tenant_id); });
}

Listing<Tenant> TenantService::list(const Caller& caller,
                                    const std::optional<store::Page>& page) const {
    require_role(caller, Role::admin);
    return listing(
        context_.db.read([&](Connection& c) { return store::tenant_store::list(c, page); }), page,
        [](const Tenant& t) { return t.aggregate_id; });
}

Tenant TenantService::get(const Caller& caller, const std::string& id) const {
    return context_.db.read([&](Connection& c) { return managed(c, caller, id); });
}

Tenant TenantService::create(const Caller& caller, const TenantInput& input) {
    require_role(caller, Role::admin);
    Tenant t;
    t.aggregate_id = crypto::uuid4();
    // Set before apply, so notification settings in the request replace these defaults.
    t.notification_configuration = configuration::default_notifications();
    // operator_edit and creating are both true, so name and integration_type are required here.
    apply(t, input, true, true);
    t.created_at = t.updated_at = clock::iso8601(clock::now_ms());
    context_.db.write([&](Connection& c) { store::tenant_store::insert(c, t); });
    return t;
}

Tenant TenantService::update(const Caller& caller, const std::optional<std::string>& tenant_id,
                             const TenantInput& input) {
    require_role(caller, Role::tenant_admin);
    return context_.db.write([&](Connection& c) {
        Tenant t = managed(c, caller, tenant_id.value_or(caller.tenant_id));
        // Checked inside the same write as the update; with no read_version, the edit is written
        // without this check. The 409 carries the current updated_at.
        if (input.read_version && *input.read_version != t.updated_at) {
            throw ApiError(409, "TENANT_CHANGED",
                           "The organization was changed since it was read; load it again.",
                           {{"updated_at", t.updated_at}});
        }
        apply(t, input, caller.is_admin(), false);
        t.updated_at = clock::iso8601(clock::now_ms());
        store::tenant_store::update(c, t);
        return t;
    });
}

void TenantService::remove(const Caller& caller, const std::string& id) {
    require_role(caller, Role::admin);
    context_.db.write([&](Connection& c) {
        // managed runs first, so an unknown or hidden id gives 404 before either 409.
        const Tenant t = managed(c, caller, id);
        if (t.active) {
            throw ApiError(409, "TENANT_ACTIVE", "Deactivate the tenant before deleting it.");
        }
        if (id == caller.user.tenant_id) {
            throw ApiError(409, "OWN_TENANT", "Operators cannot delete their own tenant.");
        }
        store::tenant_store::remove(c, id);
    });
}

void TenantService::set_active(const Caller& caller, const std::string& id, bool active) {
    require_role(caller, Role::admin);
    context_.db.write([&](Connection& c) {
        Tenant t = managed(c, caller, id);
        // Only switching off the caller's own tenant is refused; switching it on is allowed.
        if (!active && id == caller.user.tenant_id) {
            throw ApiError(409, "OWN_TENANT", "Operators cannot disable their own tenant.");
        }
        t.active = active;
        t.updated_at = clock::iso8601(clock::now_ms());
        store::tenant_store::update(c, t);
    });
}

Tenant TenantService::update_profile(const Caller& caller, const std::string& id,
                                     const json& profile) {
    require_role(caller, Role::tenant_admin);
    return context_.db.write([&](Connection& c) {
        Tenant t = managed(c, caller, id);
        // The profile is replaced whole; vat_id is copied only when it is a string, so a null one
        // keeps the tenant's current vat_id.
        t.profile = profile;
        if (profile["vat_id"].is_string()) {
            t.vat_id = profile["vat_id"].get<std::string>();
        }
        t.updated_at = clock::iso8601(clock::now_ms());
        store::tenant_store::update(c, t);
        return t;
    });
}

} // namespace korvel::service

namespace korvel::service {

void TenantService::finish_oppis_integration(const Caller& caller) {
    require_role(caller, Role::tenant_admin);
    // Only checks and logs; no tenant record is read or written here.
    if (!oppis_.knows_user(caller.user.email)) {
        throw ApiError(400, "OPPIS_USER_NOT_FOUND", "OpPIS has no user with this e-mail address.");
    }
    log::info("Tenant connected to OpPIS", {{"tenant_id", caller.tenant_id}});
}

} // namespace korvel::service
