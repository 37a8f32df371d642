/*
 * Serves two billing reads for one tenant: the list of invoices and the processing costs. Both
 * require the tenant_id query parameter, resolve the caller, and pass the result to the billing
 * service. The answers reshape the service's records into JSON, with optional members written as
 * null.
 */
#include "controller/controllers.h"
#include "controller/http.h"

#include "core/errors.h"

namespace korvel::controller {

namespace {
std::string tenant_of(const httplib::Request& req) {
    auto tenant_id = query_text(req, "tenant_id");
    // An empty tenant_id is refused just like a missing one.
    if (!tenant_id || tenant_id->empty()) {
        throw validation_error("tenant_id", "Query parameter 'tenant_id' is required.");
    }
    return *tenant_id;
}

json to_json(const service::BillingInvoice& invoice) {
    return {{"created_at", invoice.created_at},
            {"pantheon_id", invoice.pantheon_id},
            {"pantheon_document_q_id", optional_json(invoice.pantheon_document_q_id)},
            {"total", invoice.total},
            {"report_s3_url", optional_json(invoice.report_url)}};
}
} // namespace

void add_billing_routes(httplib::Server& server, service::Services& s) {
    server.Get("/api/billing/invoices", [&s](const httplib::Request& req, httplib::Response& res) {
        // When there are no invoices, the answer is {"results": []} rather than a missing member.
        json results = json::array();
        for (const auto& invoice : s.billing->invoices(caller_of(req, s.access), tenant_of(req))) {
            results.push_back(to_json(invoice));
        }
        send_json(res, {{"results", results}});
    });
    server.Get("/api/billing/processing-costs", [&s](const httplib::Request& req,
                                                     httplib::Response& res) {
        const auto costs = s.billing->processing_costs(caller_of(req, s.access), tenant_of(req));
        send_json(res,
                  {{"total_processing_cost_all_time", costs.total_processing_cost_all_time},
                   {"total_number_of_processed_pages_all_time",
                    costs.total_number_of_processed_pages_all_time},
                   {"total_processing_cost_last_30_days", costs.total_processing_cost_last_30_days},
                   {"total_number_of_processed_pages_last_30_days",
                    costs.total_number_of_processed_pages_last_30_days}});
    });
}

} // namespace korvel::controller
