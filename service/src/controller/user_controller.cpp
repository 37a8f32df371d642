/*
 * Registers the /api/users routes. Each handler resolves the caller with caller_of, calls s.users,
 * and renders the returned record with to_json. Create and update bodies are parsed by user_input,
 * and list answers are paged with page_of. Creation answers 201, while removal and status changes
 * answer 204 without a body.
 */
#include "controller/controllers.h"
#include "controller/http.h"

#include "core/json_input.h"

namespace korvel::controller {

namespace {
json to_json(const store::User& u) {
    return {{"aggregate_id", u.aggregate_id},
            {"tenant_id", u.tenant_id},
            {"name", u.name},
            {"email", u.email},
            {"role", store::kRoleText.text(u.role)},
            {"authorized_business_unit_ids", u.authorized_business_unit_ids},
            {"active", u.active},
            {"locale", u.locale}};
}

// A user model as the client sends it; members the service decides are ignored.
service::UserInput user_input(const json& body, bool creating) {
    input::Fields fields(body);
    // Clients may send these server-decided members back; they are not read.
    fields.ignore({"aggregate_id", "active", "tenant_id"});
    service::UserInput in;
    // Creation requires name and email. An update may leave either absent.
    if (creating) {
        in.name = fields.required_text("name");
        in.email = fields.required_text("email");
    } else {
        in.name = fields.text("name");
        in.email = fields.text("email");
    }
    in.role = fields.one_of("role", store::kRoleText);
    in.authorized_business_unit_ids = fields.text_list("authorized_business_unit_ids");
    in.locale = fields.one_of("locale", {"sl", "en"});
    // Called after every read, so only members neither read nor ignored are refused.
    fields.reject_unknown();
    return in;
}
} // namespace

void add_user_routes(httplib::Server& server, service::Services& s) {
    // Paths of one user end with a slash; the list path does not (both are accepted).
    const std::string one = std::string("/api/users/") + id_segment + "/?";
    server.Get("/api/users/?", [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, list_answer(s.users.list(caller_of(req, s.access), page_of(req)), to_json));
    });
    server.Post("/api/users/?", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_json(res, to_json(s.users.create(caller, user_input(body_of(req), true))), 201);
    });
    server.Get(one, [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, to_json(s.users.get(caller_of(req, s.access), record_id(req))));
    });
    server.Patch(one, [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_json(res,
                  to_json(s.users.update(caller, record_id(req), user_input(body_of(req), false))));
    });
    server.Delete(one, [&s](const httplib::Request& req, httplib::Response& res) {
        s.users.remove(caller_of(req, s.access), record_id(req));
        res.status = 204;
    });
    server.Patch(std::string("/api/users/") + id_segment + "/status/?",
                 [&s](const httplib::Request& req, httplib::Response& res) {
                     const auto caller = caller_of(req, s.access);
                     // active_of reads the new flag from the request.
                     s.users.set_active(caller, record_id(req), active_of(req));
                     res.status = 204;
                 });
}

} // namespace korvel::controller
