#include "controller/controllers.h"
#include "controller/http.h"

#include "core/errors.h"

#include <regex>

namespace korvel::controller {
namespace {

// The service already answers each invoice in its JSON form.
const json& as_is(const json& invoice) {
    return invoice;
}

bool flag(const httplib::Request& req, const char* key, bool otherwise) {
    const auto value = query_text(req, key);
    if (!value || value->empty()) {
        return otherwise;
    }
    if (*value != "true" && *value != "false") {
        throw validation_error(key, std::string(key) + " is true or false.");
    }
    return *value == "true";
}

std::optional<std::string> date_param(const httplib::Request& req, const char* key) {
    static const std::regex form(R"(\d{4}-\d{2}-\d{2})");
    auto value = query_text(req, key);
    if (value && value->empty()) {
        value.reset();
    }
    if (value && !std::regex_match(*value, form)) {
        throw validation_error(key, std::string(key) + " is a date written YYYY-MM-DD.");
    }
    return value;
}

std::optional<std::string> filter_text(const httplib::Request& req, const char* key) {
    auto value = query_text(req, key);
    return value && !value->empty() ? value : std::nullopt;
}

store::InvoiceFilter filter_of(const httplib::Request& req) {
    static const std::vector<std::string> statuses = {"CREATED",
                                                      "EXTRACTION_IN_PROGRESS",
                                                      "EXTRACTION_FINISHED",
                                                      "EXTRACTION_FAILED",
                                                      "WAITING_REVIEW",
                                                      "IN_REVIEW",
                                                      "CONFIRMED",
                                                      "IN_EXPORT",
                                                      "EXPORTED",
                                                      "EXPORT_ERROR",
                                                      "REJECTED",
                                                      "MERGED"};
    store::InvoiceFilter filter;
    filter.ascending = flag(req, "sort_ascending", false);
    filter.business_unit_id = filter_text(req, "business_unit_id");
    if (const auto status = filter_text(req, "status")) {
        if (std::find(statuses.begin(), statuses.end(), *status) == statuses.end()) {
            throw validation_error("status", "Unknown status " + *status + ".");
        }
        filter.statuses = std::vector<std::string>{*status};
    }
    filter.from_date = date_param(req, "from_date");
    filter.to_date = date_param(req, "to_date");
    filter.file_name = filter_text(req, "file_name");
    filter.supplier_name = filter_text(req, "supplier_name");
    filter.supplier_vat_id = filter_text(req, "supplier_vat_id");
    filter.invoice_number = filter_text(req, "document_id_number");
    return filter;
}

} // namespace

void add_received_invoice_routes(httplib::Server& server, service::Services& s) {
    auto& invoices = *s.received_invoices;
    const std::string one = std::string("/api/received-invoices/") + id_segment;

    auto submit = [&s, &invoices](bool batch) {
        return [&s, &invoices, batch](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& content) {
            // The whole body is read before any refusal, so the connection stays in step.
            std::string body = read_document_body(req, res, content);
            const auto caller = caller_of(req, s.access);
            std::optional<std::string> key;
            if (req.has_header("Idempotency-Key")) {
                key = req.get_header_value("Idempotency-Key");
            }
            const auto submitted = invoices.submit(caller, std::move(body), batch, key);
            send_json(res, submitted.answer, 201);
            // A repeat answers the first document again; its people heard of it then.
            if (submitted.created) {
                s.notifications.document_received(
                    submitted.answer.at("aggregate_id").get<std::string>());
            }
        };
    };
    server.Post("/api/v1/process-invoice", submit(false));
    server.Post("/api/v1/batch/process-document", submit(true));

    server.Get("/api/received-invoices", [&s, &invoices](const httplib::Request& req,
                                                         httplib::Response& res) {
        send_json(res,
                  list_answer(invoices.list(caller_of(req, s.access), filter_of(req), page_of(req)),
                              as_is));
    });
    server.Get(std::string("/api/business-units/") + id_segment + "/waiting-review",
               [&s, &invoices](const httplib::Request& req, httplib::Response& res) {
                   send_json(res, list_answer(invoices.waiting_review(caller_of(req, s.access),
                                                                      record_id(req), page_of(req)),
                                              as_is));
               });
    server.Get("/api/tenant/waiting-export",
               [&s, &invoices](const httplib::Request& req, httplib::Response& res) {
                   send_json(res, invoices.waiting_export(caller_of(req, s.access)));
               });
    server.Get("/api/events", [&s, &invoices](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        const auto id = query_text(req, "aggregate_id");
        if (!id || id->empty()) {
            throw validation_error("aggregate_id", "aggregate_id is required.");
        }
        int limit = 20;
        if (const auto text = query_text(req, "limit")) {
            try {
                limit = std::stoi(*text);
            } catch (const std::exception&) {
                limit = 0;
            }
            if (limit < 1 || limit > 1000) {
                throw validation_error("limit", "limit is a whole number from 1 to 1000.");
            }
        }
        send_json(res, invoices.events(caller, *id, limit));
    });
    server.Get(one, [&s, &invoices](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_json(res, invoices.get(caller, record_id(req), flag(req, "put_in_review", false)));
    });
    server.Get(one + "/export-data",
               [&s, &invoices](const httplib::Request& req, httplib::Response& res) {
                   const auto caller = caller_of(req, s.access);
                   send_json(res, invoices.export_data(caller, record_id(req),
                                                       flag(req, "put_in_export", true)));
               });
    server.Post(one + "/confirm",
                [&s, &invoices](const httplib::Request& req, httplib::Response& res) {
                    const auto caller = caller_of(req, s.access);
                    invoices.confirm(caller, record_id(req), body_of(req));
                    res.status = 204;
                });
    server.Patch(one + "/status",
                 [&s, &invoices](const httplib::Request& req, httplib::Response& res) {
                     const auto caller = caller_of(req, s.access);
                     invoices.set_status(caller, record_id(req), body_of(req));
                     res.status = 204;
                 });
    using Action =
        void (service::ReceivedInvoiceService::*)(const service::Caller&, const std::string&);
    const std::pair<const char*, Action> actions[] = {
        {"/reject", &service::ReceivedInvoiceService::reject},
        {"/bad-model", &service::ReceivedInvoiceService::bad_model},
        {"/put-to-waiting-review", &service::ReceivedInvoiceService::put_to_waiting_review},
        {"/retry-extraction", &service::ReceivedInvoiceService::retry_extraction},
        {"/reexport", &service::ReceivedInvoiceService::reexport},
    };
    for (const auto& [suffix, action] : actions) {
        server.Post(one + suffix,
                    [&s, &invoices, action](const httplib::Request& req, httplib::Response& res) {
                        const auto caller = caller_of(req, s.access);
                        (invoices.*action)(caller, record_id(req));
                        res.status = 204;
                    });
    }

    // Export files and previews are fetched bare: the signed address is the permission.
    server.Get(std::string("/files/received-invoices/") + id_segment +
                   "/(file|adjusted_file|original|xml|envelope)",
               [&invoices](const httplib::Request& req, httplib::Response& res) {
                   const auto served = invoices.file(record_id(req), req.matches[2],
                                                     query_text(req, "expires").value_or(""),
                                                     query_text(req, "signature").value_or(""));
                   res.set_header("Content-Disposition",
                                  "attachment; filename*=UTF-8''" +
                                      httplib::detail::encode_query_param(served.name));
                   res.set_header("Cache-Control", "no-store");
                   res.set_content(served.bytes, served.content_type);
               });
}

} // namespace korvel::controller
