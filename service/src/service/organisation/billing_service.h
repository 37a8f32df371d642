#pragma once

#include "documents/original_store.h"
#include "service/context.h"
#include "service/identity/access.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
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
    BillingService(Context& context, const std::filesystem::path& files)
        : context_(context), files_(files) {}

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
    int page_count(const std::string& file_key);

    Context& context_;
    documents::OriginalStore files_;
    // Stored files never change under their key, so a count once made holds.
    std::mutex counted_mutex_;
    std::unordered_map<std::string, int> counted_;
};

} // namespace korvel::service
