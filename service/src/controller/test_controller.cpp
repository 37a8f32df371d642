#include "controller/controllers.h"
#include "controller/http.h"

namespace korvel::controller {

// Read-back for the end-to-end tests; only mounted with --test-endpoints.
void add_test_routes(httplib::Server& server, service::Services& s, RequestRecorder& recorder) {
    server.Get("/__test__/logs", [&s](const httplib::Request&, httplib::Response& res) {
        json results = json::array();
        for (const auto& log : s.diagnostics.uploaded_logs()) {
            results.push_back({{"tenant_id", log.tenant_id ? json(*log.tenant_id) : json()},
                               {"user_id", log.user_id ? json(*log.user_id) : json()},
                               {"received_at", log.received_at},
                               {"body", log.body}});
        }
        send_json(res, {{"results", results}});
    });
    server.Get("/__test__/requests", [&recorder](const httplib::Request&, httplib::Response& res) {
        send_json(res, {{"results", recorder.entries()}});
    });
    server.Delete("/__test__/requests", [&recorder](const httplib::Request&, httplib::Response& res) {
        recorder.clear();
        res.status = 204;
    });
}

} // namespace korvel::controller
