/*
 * Receives and lists client log uploads. A POST stores one upload, made of a required list of
 * messages and an optional session_metadata object, for the caller. A GET returns the stored
 * uploads the service gives this caller, optionally filtered by machine_id, and pulls machine_id
 * out of each upload's metadata.
 */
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
        // The list check is done by hand before the field is marked as ignored, because the
        // generic reader is never asked to read messages.
        if (!body.contains("messages") || !body["messages"].is_array()) {
            throw validation_error("messages", "Field 'messages' must be a list.");
        }
        fields.ignore({"messages"});
        const json* metadata = fields.object("session_metadata");
        fields.reject_unknown();
        // When session_metadata is absent, JSON null is stored in its place.
        s.diagnostics.store_log(caller, body["messages"], metadata ? *metadata : json(nullptr));
        res.status = 204;
    });
    server.Get("/api/logs", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        json results = json::array();
        for (const auto& log : s.diagnostics.tenant_logs(caller, query_text(req, "machine_id"))) {
            // A stored upload without session_metadata yields an empty object.
            const json metadata = log.body.value("session_metadata", json::object());
            results.push_back(
                {{"tenant_id", optional_json(log.tenant_id)},
                 {"user_id", optional_json(log.user_id)},
                 {"machine_id",
                  metadata.is_object() ? metadata.value("machine_id", json()) : json()},
                 {"received_at", log.received_at},
                 {"session_metadata", metadata},
                 {"messages", log.body.value("messages", json::array())}});
        }
        send_json(res, {{"results", results}});
    });
}

} // namespace korvel::controller
