#include "controller/controllers.h"
#include "controller/http.h"

namespace korvel::controller {

void add_user_routes(httplib::Server& server, service::Services& s) {
    // Paths of one user end with a slash; the list path does not (both are accepted).
    const std::string one = std::string("/api/users/") + id_segment + "/?";
    server.Get("/api/users/?", [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, s.users.list(caller_of(req, s.access), page_of(req)));
    });
    server.Post("/api/users/?", [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, s.users.create(caller_of(req, s.access), body_of(req)), 201);
    });
    server.Get(one, [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, s.users.get(caller_of(req, s.access), record_id(req)));
    });
    server.Patch(one, [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_json(res, s.users.update(caller, record_id(req), body_of(req)));
    });
    server.Delete(one, [&s](const httplib::Request& req, httplib::Response& res) {
        s.users.remove(caller_of(req, s.access), record_id(req));
        res.status = 204;
    });
    server.Patch(std::string("/api/users/") + id_segment + "/status/?",
                 [&s](const httplib::Request& req, httplib::Response& res) {
                     const auto caller = caller_of(req, s.access);
                     s.users.set_active(caller, record_id(req), body_of(req));
                     res.status = 204;
                 });
}

} // namespace korvel::controller
