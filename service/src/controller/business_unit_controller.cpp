#include "controller/controllers.h"
#include "controller/http.h"

namespace korvel::controller {

void add_business_unit_routes(httplib::Server& server, service::Services& s) {
    const std::string one = std::string("/api/business-units/") + id_segment;
    server.Get("/api/business-units/validate-email",
               [&s](const httplib::Request& req, httplib::Response& res) {
                   const auto caller = caller_of(req, s.access);
                   auto unit_id = query_text(req, "business_unit_id");
                   if (unit_id && (unit_id->empty() || *unit_id == "null")) {
                       unit_id.reset();
                   }
                   send_json(res, s.business_units.validate_email(
                                      caller, query_text(req, "email").value_or(""), unit_id));
               });
    server.Get("/api/business-units", [&s](const httplib::Request& req, httplib::Response& res) {
        const bool count = query_text(req, "count_invoices_waiting_review").value_or("") == "true";
        send_json(res, s.business_units.list(caller_of(req, s.access), count, page_of(req)));
    });
    server.Post("/api/business-units", [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, s.business_units.create(caller_of(req, s.access), body_of(req)), 201);
    });
    server.Get(one, [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, s.business_units.get(caller_of(req, s.access), record_id(req)));
    });
    server.Patch(one, [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_json(res, s.business_units.update(caller, record_id(req), body_of(req)));
    });
    server.Delete(one, [&s](const httplib::Request& req, httplib::Response& res) {
        s.business_units.remove(caller_of(req, s.access), record_id(req));
        res.status = 204;
    });
    server.Patch(one + "/status", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        s.business_units.set_active(caller, record_id(req), body_of(req));
        res.status = 204;
    });
}

} // namespace korvel::controller
