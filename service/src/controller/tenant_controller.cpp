#include "controller/controllers.h"
#include "controller/http.h"

namespace korvel::controller {

void add_tenant_routes(httplib::Server& server, service::Services& s) {
    const std::string one = std::string("/api/tenant/") + id_segment;
    server.Get("/api/tenant/me", [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, s.tenants.me(caller_of(req, s.access)));
    });
    server.Get("/api/tenant", [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, s.tenants.list(caller_of(req, s.access), page_of(req)));
    });
    server.Post("/api/tenant", [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, s.tenants.create(caller_of(req, s.access), body_of(req)), 201);
    });
    server.Patch("/api/tenant", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_json(res, s.tenants.update(caller, query_text(req, "tenant_id"), body_of(req)));
    });
    server.Get(one, [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, s.tenants.get(caller_of(req, s.access), record_id(req)));
    });
    server.Delete(one, [&s](const httplib::Request& req, httplib::Response& res) {
        s.tenants.remove(caller_of(req, s.access), record_id(req));
        res.status = 204;
    });
    server.Patch(one + "/status", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        s.tenants.set_active(caller, record_id(req), body_of(req));
        res.status = 204;
    });
    server.Patch(one + "/profile", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_json(res, s.tenants.update_profile(caller, record_id(req), body_of(req)));
    });
}

} // namespace korvel::controller
