#pragma once

#include "service/context.h"
#include "service/identity/access.h"

#include <optional>
#include <string>
#include <vector>

namespace korvel::service {

// One month's invoice of the billing ERP to a tenant.
struct BillingInvoice {
    std::string created_at;
    std::string pantheon_id;
    std::optional<std::string> pantheon_document_q_id;
    double total = 0; // euros
    std::optional<std::string> report_url;
};

struct ProcessingCosts {
    double total_processing_cost_all_time = 0; // US dollars
    std::int64_t total_number_of_processed_pages_all_time = 0;
    double total_processing_cost_last_30_days = 0;
    std::int64_t total_number_of_processed_pages_last_30_days = 0;
};

// What a tenant is billed and what its documents cost to process, from its received documents'
// pages and the price list in the settings.
class BillingService {
public:
    explicit BillingService(Context& context) : context_(context) {}

    // One invoice per finished calendar month (UTC) in which the tenant received documents,
    // newest first; the month under way is not billed yet.
    std::vector<BillingInvoice> invoices(const Caller& caller, const std::string& tenant_id);
    ProcessingCosts processing_costs(const Caller& caller, const std::string& tenant_id);

private:
    struct Pages {
        std::string created_at;
        int pages = 0;
    };
    std::vector<Pages> pages_of(const Caller& caller, const std::string& tenant_id);

    Context& context_;
};

} // namespace korvel::service
