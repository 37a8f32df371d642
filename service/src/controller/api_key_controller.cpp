/*
 * Serves the API-key routes: list, create, read, update, delete and switching a key on or off.
 * Every answer carries the stored display form of the key, except the creation answer, which alone
 * holds the key's full value and is marked not to be cached. Request bodies go through
 * api_key_input, which drops members the service sets itself and refuses any unknown member.
 */
#include "controller/controllers.h"
#include "controller/http.h"

#include "core/json_input.h"

namespace korvel::controller {

namespace {
// `value` is the display form, except in the creation answer, which carries the key itself.
json to_json(const store::ApiKey& k, const std::string& value) {
    return {{"aggregate_id", k.aggregate_id},
            {"tenant_id", k.tenant_id},
            {"name", k.name},
            {"value", value},
            {"role", store::kRoleText.text(k.role)},
            {"processing_business_unit_id", optional_json(k.processing_business_unit_id)},
            {"authorized_business_unit_ids", k.authorized_business_unit_ids},
            {"active", k.active},
            {"created_at", k.created_at}};
}

json displayed(const store::ApiKey& k) {
    return to_json(k, k.value_display);
}

service::ApiKeyInput api_key_input(const json& body) {
    input::Fields fields(body);
    // These members are decided by the service, so a client that echoes a whole key back is not
    // refused for sending them. This includes processing_business_unit_id, which is taken from
    // business_unit_id instead.
    fields.ignore({"aggregate_id", "value", "active", "tenant_id", "created_at",
                   "processing_business_unit_id"});
    service::ApiKeyInput in;
    in.name = fields.text("name");
    in.role = fields.one_of("role", store::kRoleText);
    // The processing unit is set only when the body has business_unit_id. If the member is absent,
    // it stays unset.
    if (fields.has("business_unit_id")) {
        in.processing_business_unit_id = fields.text("business_unit_id", true);
    }
    in.authorized_business_unit_ids = fields.text_list("authorized_business_unit_ids");
    fields.reject_unknown();
    return in;
}
} // namespace

void add_api_key_routes(httplib::Server& server, service::Services& s) {
    // The trailing "/?" makes the final slash optional, so /api/api-keys/ID and /api/api-keys/ID/
    // reach the same handler.
    const std::string one = std::string("/api/api-keys/") + id_segment + "/?";
    server.Get("/api/api-keys/?", [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res,
                  list_answer(s.api_keys.list(caller_of(req, s.access), page_of(req)), displayed));
    });
    server.Post("/api/api-keys/?", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        const auto created = s.api_keys.create(caller, api_key_input(body_of(req)));
        // This answer holds the key itself, which no later read returns, so caches must not keep
        // it.
        res.set_header("Cache-Control", "no-store");
        // The creation answer is the only one that uses created.value instead of the display form.
        send_json(res, to_json(created.record, created.value), 201);
    });
    server.Get(one, [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, displayed(s.api_keys.get(caller_of(req, s.access), record_id(req))));
    });
    server.Patch(one, [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_json(
            res, displayed(s.api_keys.update(caller, record_id(req), api_key_input(body_of(req)))));
    });
    server.Delete(one, [&s](const httplib::Request& req, httplib::Response& res) {
        s.api_keys.remove(caller_of(req, s.access), record_id(req));
        // Deleting answers 204 with no body.
        res.status = 204;
    });
    server.Patch(std::string("/api/api-keys/") + id_segment + "/status/?",
                 [&s](const httplib::Request& req, httplib::Response& res) {
                     const auto caller = caller_of(req, s.access);
                     s.api_keys.set_active(caller, record_id(req), active_of(req));
                     res.status = 204;
                 });
}

} // namespace korvel::controller
