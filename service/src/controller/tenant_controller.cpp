/*
 * Registers the tenant HTTP routes. Each handler resolves the caller with caller_of, calls
 * s.tenants, and renders the returned record with to_json. Create and update bodies go through
 * tenant_input, and profile updates through profile_of. Failures travel as exceptions out of the
 * handlers, except the one OpPIS case caught below. Creation answers 201, and removal, status
 * changes and finishing the integration answer 204 without a body.
 */
#include "controller/controllers.h"
#include "controller/http.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "core/json_input.h"
#include "service/organisation/configuration.h"

namespace korvel::controller {

namespace {
// Built member by member from a record taken by value, so its configurations are moved into the
// answer instead of deep-copied.
json to_json(store::Tenant t) {
    json answer = json::object();
    answer["aggregate_id"] = std::move(t.aggregate_id);
    answer["name"] = std::move(t.name);
    answer["language"] = std::move(t.language);
    answer["integration_type"] = std::move(t.integration_type);
    // The import configuration is reshaped by import_for_answer before it is answered. The export
    // and processing configurations are moved in as they are.
    answer["integration_configuration"] = integration_answer(
        service::configuration::import_for_answer(t.import_configuration),
        std::move(t.export_configuration), std::move(t.processing_configuration));
    answer["setup_completed"] = t.setup_completed;
    answer["reject_incomplete_documents"] = t.reject_incomplete_documents;
    answer["auto_confirm_eslog_invoices"] = t.auto_confirm_eslog_invoices;
    answer["notification_configuration"] = std::move(t.notification_configuration);
    answer["developer_mode"] = t.developer_mode;
    answer["profile"] = std::move(t.profile);
    answer["vat_id"] = optional_json(t.vat_id);
    answer["active"] = t.active;
    answer["created_at"] = std::move(t.created_at);
    answer["updated_at"] = std::move(t.updated_at);
    answer["owner_email"] = std::move(t.owner_email);
    return answer;
}

// A tenant model as the client sends it; members the service decides are accepted and ignored.
service::TenantInput tenant_input(const json& body, bool creating) {
    // The listed members may appear in the body without being read. reject_unknown is called last,
    // after every member the service takes has been read.
    input::Fields fields(body);
    fields.ignore({"aggregate_id", "created_at", "owner_email", "active", "profile",
                   "number_invoices_waiting_review"});
    service::TenantInput in;
    // Creation requires a name. On update the name is read with text and may be absent.
    in.name = creating ? std::optional(fields.required_text("name")) : fields.text("name");
    in.language = fields.one_of("language", {"sl", "en"});
    in.integration_type = fields.one_of("integration_type", {"ESLOG", "MINIMAX", "INFOR"});
    // The four flags are read the same way through pointers to their members of in.
    for (auto [key, target] : {std::pair{"setup_completed", &in.setup_completed},
                               {"reject_incomplete_documents", &in.reject_incomplete_documents},
                               {"auto_confirm_eslog_invoices", &in.auto_confirm_eslog_invoices},
                               {"developer_mode", &in.developer_mode}}) {
        *target = fields.boolean(key);
    }
    in.vat_id = fields.text("vat_id", true);
    if (!creating) {
        // Only updates carry the updated_at the client read; it reaches update as read_version.
        in.read_version = fields.text("updated_at");
    }
    if (fields.has("notification_configuration")) {
        // object is called for its check and its result is not used. The raw member is then handed
        // to read_notifications.
        fields.object("notification_configuration");
        in.notification_configuration =
            service::configuration::read_notifications(body["notification_configuration"], true);
    }
    if (fields.has("integration_configuration")) {
        fields.object("integration_configuration", false);
        in.integration =
            service::configuration::read_integration(body["integration_configuration"], true);
    }
    // Must come after every read above, or members read later would be taken as unknown.
    fields.reject_unknown();
    return in;
}

json profile_of(const httplib::Request& req) {
    const json body = body_of(req);
    input::Fields fields(body);
    // A missing profile (null pointer) is a validation error on the field "profile".
    const json* profile = fields.object("profile", false);
    if (!profile) {
        throw validation_error("profile", "Field 'profile' is required.");
    }
    json read = service::configuration::read_profile(*profile);
    fields.reject_unknown();
    return read;
}
} // namespace

void add_tenant_routes(httplib::Server& server, service::Services& s) {
    // record_id reads the tenant id from the id_segment part of this path.
    const std::string one = std::string("/api/tenant/") + id_segment;
    server.Get("/api/tenant/me", [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, to_json(s.tenants.me(caller_of(req, s.access))));
    });
    server.Get("/api/tenant", [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res,
                  list_answer(s.tenants.list(caller_of(req, s.access), page_of(req)), to_json));
    });
    server.Post("/api/tenant", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_json(res, to_json(s.tenants.create(caller, tenant_input(body_of(req), true))), 201);
    });
    server.Patch("/api/tenant", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        // This PATCH names the tenant through the tenant_id query parameter rather than the path.
        send_json(res, to_json(s.tenants.update(caller, query_text(req, "tenant_id"),
                                                tenant_input(body_of(req), false))));
    });
    server.Put("/api/tenant/finish-oppis-integration",
               [&s](const httplib::Request& req, httplib::Response& res) {
                   // Only ApiError with code OPPIS_USER_NOT_FOUND is answered here. Every other
                   // error is rethrown to the common handling.
                   try {
                       s.tenants.finish_oppis_integration(caller_of(req, s.access));
                       res.status = 204;
                   } catch (const ApiError& e) {
                       if (e.code != "OPPIS_USER_NOT_FOUND") {
                           throw;
                       }
                       // OpPIS's own refusal travels with ours, as the portal's clients read it.
                       send_json(res,
                                 {{"code", e.code},
                                  {"message", e.what()},
                                  {"details", nullptr},
                                  {"error_id", crypto::uuid4()},
                                  {"error", {{"status", 400}, {"message", "User not found"}}}},
                                 400);
                   }
               });
    server.Get(one, [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, to_json(s.tenants.get(caller_of(req, s.access), record_id(req))));
    });
    server.Delete(one, [&s](const httplib::Request& req, httplib::Response& res) {
        s.tenants.remove(caller_of(req, s.access), record_id(req));
        res.status = 204;
    });
    server.Patch(one + "/status", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        // active_of reads the new flag from the request. The answer carries no tenant, only 204.
        s.tenants.set_active(caller, record_id(req), active_of(req));
        res.status = 204;
    });
    server.Patch(one + "/profile", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        // Unlike the status route, this answers the whole updated tenant.
        send_json(res, to_json(s.tenants.update_profile(caller, record_id(req), profile_of(req))));
    });
}

} // namespace korvel::controller
