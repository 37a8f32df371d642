#include "controller/controllers.h"
#include "controller/http.h"

#include "store/outside_store.h"

namespace korvel::controller {

// Read-back for the end-to-end tests; only mounted with --test-endpoints.
void add_test_routes(httplib::Server& server, app::Services& s) {
    server.Get("/__test__/crash-reports", [&s](const httplib::Request&, httplib::Response& res) {
        send_json(res, {{"results", s.context.db.read([](store::Connection& c) {
                             return store::outside_store::crash_reports(c);
                         })}});
    });
    server.Get("/__test__/logs", [&s](const httplib::Request&, httplib::Response& res) {
        send_json(res, {{"results", s.context.db.read([](store::Connection& c) {
                             return store::outside_store::uploaded_logs(c);
                         })}});
    });
    server.Get("/__test__/requests", [&s](const httplib::Request&, httplib::Response& res) {
        send_json(res, {{"results", s.recorder.entries()}});
    });
    server.Delete("/__test__/requests", [&s](const httplib::Request&, httplib::Response& res) {
        s.recorder.clear();
        res.status = 204;
    });
    server.Get("/__test__/codes", [&s](const httplib::Request& req, httplib::Response& res) {
        json results = json::array();
        for (const auto& message : s.context.outbox.messages()) {
            if (!req.has_param("email") || message["to"] == req.get_param_value("email")) {
                results.push_back(message);
            }
        }
        send_json(res, {{"results", results}});
    });
}

} // namespace korvel::controller
