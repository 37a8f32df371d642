/*
 * Registers the webhook and webhook-invocation routes on the HTTP server. Each route resolves the
 * caller from the request, hands the work to the webhook service and renders the result as JSON.
 * Records normally go out through displayed(), which shows the masked secret. Only the creation
 * answer carries the whole secret, and it is marked no-store. Request bodies go through
 * webhook_input(), which keeps the url, event names and business unit ids, drops members the
 * service owns and refuses any others. The lambdas capture the Services by reference, so the
 * Services must outlive the server.
 */
#include "controller/controllers.h"
#include "controller/http.h"

#include "core/errors.h"
#include "core/json_input.h"

namespace korvel::controller {

namespace {
// `secret` is masked, except in the creation answer, which carries it whole.
json to_json(const store::Webhook& w, const std::string& secret) {
    return {{"aggregate_id", w.aggregate_id},
            {"tenant_id", w.tenant_id},
            {"url", w.url},
            {"event_names", w.event_names},
            {"business_unit_ids", w.business_unit_ids},
            {"secret", secret},
            {"active", w.active},
            {"created_at", w.created_at}};
}

// Every answer except creation goes through here, so the stored secret_display takes the place of
// the real secret.
json displayed(const store::Webhook& w) {
    return to_json(w, w.secret_display);
}

json invocation_json(const store::WebhookInvocation& i) {
    return {{"aggregate_id", i.aggregate_id},
            {"webhook_id", i.webhook_id},
            {"event_name", i.event_name},
            {"payload", i.payload},
            {"created_at", i.created_at},
            {"last_invoked_at", optional_json(i.last_invoked_at)},
            {"number_of_invocations", i.number_of_invocations},
            {"last_response_code", i.last_response_code ? json(*i.last_response_code) : json()},
            {"last_error", optional_json(i.last_error)},
            {"successful", i.successful},
            {"retry_planned", i.next_attempt_at.has_value()}};
}

// Members listed in ignore() are accepted and dropped, so a client can send back a record it has
// read. reject_unknown() must come after all the reads, because it checks which keys were read.
service::WebhookInput webhook_input(const json& body) {
    input::Fields fields(body);
    fields.ignore({"aggregate_id", "active", "tenant_id", "created_at", "secret"});
    service::WebhookInput in;
    in.url = fields.text("url");
    in.event_names = fields.text_list("event_names");
    in.business_unit_ids = fields.text_list("business_unit_ids");
    fields.reject_unknown();
    return in;
}

// Only the exact texts "true" or "1" give true. An absent parameter, or text such as "TRUE" or
// "yes", gives false.
bool sort_ascending(const httplib::Request& req) {
    const auto value = query_text(req, "sort_ascending");
    return value && (*value == "true" || *value == "1");
}
} // namespace

void add_webhook_routes(httplib::Server& server, service::Services& s) {
    // The trailing "/?" lets a path match both with and without a final slash.
    const std::string one = std::string("/api/webhooks/") + id_segment + "/?";
    server.Get("/api/webhooks/?", [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res,
                  list_answer(s.webhooks->list(caller_of(req, s.access), page_of(req)), displayed));
    });
    server.Post("/api/webhooks/?", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        const auto created = s.webhooks->create(caller, webhook_input(body_of(req)));
        // The answer holds the whole secret, so caches are told not to keep it.
        res.set_header("Cache-Control", "no-store");
        send_json(res, to_json(created.record, created.secret), 201);
    });
    server.Get(one, [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, displayed(s.webhooks->get(caller_of(req, s.access), record_id(req))));
    });
    server.Patch(one, [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_json(res, displayed(s.webhooks->update(caller, record_id(req),
                                                    webhook_input(body_of(req)))));
    });
    server.Delete(one, [&s](const httplib::Request& req, httplib::Response& res) {
        s.webhooks->remove(caller_of(req, s.access), record_id(req));
        // A deletion answers 204 with an empty body.
        res.status = 204;
    });
    server.Patch(std::string("/api/webhooks/") + id_segment + "/status/?",
                 [&s](const httplib::Request& req, httplib::Response& res) {
                     const auto caller = caller_of(req, s.access);
                     // The new state comes from the request through active_of(). The answer is 204
                     // with no body.
                     s.webhooks->set_active(caller, record_id(req), active_of(req));
                     res.status = 204;
                 });
    server.Get(
        "/api/webhook-invocations/?", [&s](const httplib::Request& req, httplib::Response& res) {
            const auto caller = caller_of(req, s.access);
            const auto webhook_id = query_text(req, "webhook_id");
            // An empty value is refused just like a missing one, with a 400 that names webhook_id.
            if (!webhook_id || webhook_id->empty()) {
                throw validation_error("webhook_id", "Parameter 'webhook_id' is required.");
            }
            send_json(res, list_answer(s.webhooks->invocations(caller, *webhook_id,
                                                               sort_ascending(req), page_of(req)),
                                       invocation_json));
        });
    server.Post(std::string("/api/webhook-invocations/") + id_segment + "/retry/?",
                [&s](const httplib::Request& req, httplib::Response& res) {
                    // Queued: the invocation shows the attempt's outcome once it was made.
                    s.webhooks->retry(caller_of(req, s.access), record_id(req));
                    // 202 means the retry was accepted, not that it has been made.
                    res.status = 202;
                });
}

} // namespace korvel::controller
