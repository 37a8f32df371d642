#include "controller/controllers.h"
#include "controller/http.h"

namespace korvel::controller {

// Calls made without a token.
void add_public_routes(httplib::Server& server, service::Services& s) {
    server.Get(
        "/api/tenant/provider-login", [&s](const httplib::Request& req, httplib::Response& res) {
            send_json(res, s.registration.provider_login(query_text(req, "email").value_or("")));
        });
    server.Post("/api/users/sign-up", [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, s.registration.sign_up(body_of(req)), 201);
    });
    server.Post("/api/users/confirm-sign-up",
                [&s](const httplib::Request& req, httplib::Response& res) {
                    s.registration.confirm_sign_up(body_of(req));
                    res.status = 204;
                });
    server.Get("/api/users/validate-vat-id", [&s](const httplib::Request& req,
                                                  httplib::Response& res) {
        send_json(res,
                  s.registration.validate_vat_id(query_text(req, "vat_id").value_or(""),
                                                 query_text(req, "country_code").value_or("SI")));
    });
}

} // namespace korvel::controller
