/*
 * Registers the Minimax routes: listing the caller's organisations, checking a username and
 * password, and listing or creating the suppliers of one business unit. Each handler authenticates
 * through caller_of and hands the caller to s.minimax, which does the work. Bodies are read with
 * input::Fields, and reject_unknown refuses members that were not read. Suppliers, whether listed
 * or newly created, are answered through to_json under Minimax's capitalised names, while the
 * request that creates one uses snake_case members.
 */
#include "controller/controllers.h"
#include "controller/http.h"

#include "core/json_input.h"

namespace korvel::controller {

namespace {
// Suppliers keep the names Minimax gives them.
json to_json(const service::MinimaxSupplier& s) {
    // street_and_number is answered as Address. Each other member keeps its meaning under a
    // capitalised name, and customer_id is the only one that the create request never supplies.
    return {{"CustomerId", s.customer_id}, {"Name", s.name},
            {"TaxNumber", s.tax_number},   {"Address", s.street_and_number},
            {"PostalCode", s.postal_code}, {"City", s.city},
            {"CountryCode", s.country_code}, {"CurrencyCode", s.currency_code}};
}
} // namespace

// Every handler captures s by reference, so the Services must live as long as the server handles
// requests.
void add_minimax_routes(httplib::Server& server, service::Services& s) {
    server.Get("/api/tenant/sync-minimax",
               [&s](const httplib::Request& req, httplib::Response& res) {
                   json results = json::array();
                   // Only each organisation's id and name are answered, under a results array.
                   for (const auto& o : s.minimax.organisations(caller_of(req, s.access))) {
                       results.push_back({{"organization_id", o.organization_id},
                                          {"organization_name", o.organization_name}});
                   }
                   send_json(res, {{"results", results}});
               });
    server.Post("/api/tenant/validate-minimax-credentials",
                [&s](const httplib::Request& req, httplib::Response& res) {
                    const auto caller = caller_of(req, s.access);
                    const json body = body_of(req);
                    input::Fields fields(body);
                    // Both members are required text. The answer is a single valid flag from
                    // Minimax, not the credentials.
                    const std::string username = fields.required_text("username");
                    const std::string secret = fields.required_text("password");
                    fields.reject_unknown();
                    send_json(res,
                              {{"valid", s.minimax.validate_credentials(caller, username, secret)}});
                });
    // The business unit's id is the first capture of this prefix, read by record_id in the
    // handlers below.
    const std::string unit = std::string("/api/business-units/") + id_segment;
    server.Get(unit + "/list-minimax-suppliers",
               [&s](const httplib::Request& req, httplib::Response& res) {
                   json results = json::array();
                   for (const auto& supplier :
                        s.minimax.suppliers(caller_of(req, s.access), record_id(req))) {
                       results.push_back(to_json(supplier));
                   }
                   send_json(res, {{"results", results}});
               });
    server.Post(unit + "/create-minimax-supplier", [&s](const httplib::Request& req,
                                                        httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        const json body = body_of(req);
        input::Fields fields(body);
        service::MinimaxSupplier supplier;
        // Each of the seven members is required text, written through its pointer into the
        // supplier, so a missing one is refused before anything is sent to Minimax.
        for (auto [key, target] : {std::pair{"name", &supplier.name},
                                   {"tax_number", &supplier.tax_number},
                                   {"street_and_number", &supplier.street_and_number},
                                   {"postal_code", &supplier.postal_code},
                                   {"city", &supplier.city},
                                   {"country_code", &supplier.country_code},
                                   {"currency_code", &supplier.currency_code}}) {
            *target = fields.required_text(key);
        }
        // Called after all seven reads, so any other member, a client-sent customer_id among them,
        // is refused.
        fields.reject_unknown();
        // The created supplier is answered with 201 in the same capitalised form the list uses.
        send_json(res, to_json(s.minimax.create_supplier(caller, record_id(req), supplier)), 201);
    });
}

} // namespace korvel::controller
