#include "controller/controllers.h"
#include "controller/http.h"

#include "core/errors.h"
#include "core/json_input.h"

namespace korvel::controller {

void add_diagnostics_routes(httplib::Server& server, service::Services& s) {
    server.Post("/api/logs", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        const json body = body_of(req);
        input::Fields fields(body);
        if (!body.contains("messages") || !body["messages"].is_array()) {
            throw validation_error("messages", "Field 'messages' must be a list.");
        }
        fields.ignore({"messages"});
        const json* metadata = fields.object("session_metadata");
        fields.reject_unknown();
        s.diagnostics.store_log(caller, body["messages"], metadata ? *metadata : json(nullptr));
        res.status = 204;
    });
}

} // namespace korvel::controller
