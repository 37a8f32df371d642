/*
 * Registers the calls that need no sign-in: finding the login provider for an email, signing up,
 * confirming a sign-up with its code, and looking up a company by VAT id. No handler calls
 * caller_of. Each reads its query or body, hands it to s.registration and answers JSON, or 204 for
 * the confirmation.
 */
#include "controller/controllers.h"
#include "controller/http.h"

#include "core/json_input.h"

namespace korvel::controller {

// Calls made without a token.
void add_public_routes(httplib::Server& server, service::Services& s) {
    server.Get("/api/tenant/provider-login",
               [&s](const httplib::Request& req, httplib::Response& res) {
                   // A missing email is passed on as an empty string rather than refused here.
                   send_json(res, {{"provider", s.registration.provider_login(
                                                    query_text(req, "email").value_or(""))}});
               });
    server.Post("/api/users/sign-up", [&s](const httplib::Request& req, httplib::Response& res) {
        const json body = body_of(req);
        input::Fields fields(body);
        service::RegistrationService::SignUp request;
        request.vat_id = fields.required_text("vat_id");
        request.email = fields.required_text("email");
        request.password = fields.required_text("password");
        // locale is limited to sl or en, and an absent one becomes sl.
        request.locale = fields.one_of("locale", {"sl", "en"}).value_or("sl");
        fields.reject_unknown();
        // 201 with the aggregate_id that registration returns; the password is not echoed.
        send_json(res, {{"aggregate_id", s.registration.sign_up(request)}}, 201);
    });
    server.Post("/api/users/confirm-sign-up",
                [&s](const httplib::Request& req, httplib::Response& res) {
                    const json body = body_of(req);
                    input::Fields fields(body);
                    const std::string username = fields.required_text("username");
                    const std::string code = fields.required_text("confirmation_code");
                    fields.reject_unknown();
                    s.registration.confirm_sign_up(username, code);
                    // A successful confirmation answers 204 with no body.
                    res.status = 204;
                });
    server.Get("/api/users/validate-vat-id", [&s](const httplib::Request& req,
                                                  httplib::Response& res) {
        // The VAT id defaults to empty and the country to SI. An unknown company is not an error
        // but a 200 answer with only is_valid false.
        const auto company =
            s.registration.validate_vat_id(query_text(req, "vat_id").value_or(""),
                                           query_text(req, "country_code").value_or("SI"));
        if (!company) {
            send_json(res, {{"is_valid", false}});
            return;
        }
        send_json(res, {{"is_valid", true},
                        {"name", company->name},
                        {"address", company->address},
                        {"city", company->city},
                        {"postal_code", company->postal_code}});
    });
}

} // namespace korvel::controller
