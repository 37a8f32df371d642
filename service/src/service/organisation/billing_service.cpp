/*
 * Derives a tenant's bills and processing costs from the page counts of its received documents.
 * pages_of checks the operator role and the tenant, loads the documents in one read, then counts
 * each file's pages through page_count, which caches counts by file key. invoices groups the pages
 * by the UTC month of creation and prices each finished month. processing_costs sums all-time and
 * last-30-day pages against a per-page cost.
 */
#include "service/organisation/billing_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/log.h"
#include "documents/pdf_tools.h"
#include "store/billing_store.h"
#include "store/tenant_store.h"

#include <cmath>
#include <map>

namespace korvel::service {

namespace {
constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;

// Rounds to whole cents; for example, 1234 pages at 0.015 gives 18.51.
double cents(double euros) {
    return std::round(euros * 100.0) / 100.0;
}

// "2025-03" of "2025-03-15T10:20:30.123Z"
std::string month_of(const std::string& timestamp) {
    // Relies on the timestamp starting with YYYY-MM, as ISO 8601 does.
    return timestamp.substr(0, 7);
}

// Adds one month and carries December into January, so 2025-12 becomes 2026-01.
std::string month_after(const std::string& month) {
    int year = std::stoi(month.substr(0, 4));
    int number = std::stoi(month.substr(5, 2)) + 1;
    if (number == 13) {
        number = 1;
        ++year;
    }
    return std::to_string(year) + (number < 10 ? "-0" : "-") + std::to_string(number);
}

// The billing ERP numbers its documents; ours stand in with a number that is the same every time
// the same tenant's month is asked for.
std::string erp_number(const std::string& tenant_id, const std::string& month) {
    const std::string digest = crypto::sha256_hex(tenant_id + "/" + month);
    // The first 12 hex digits (at most 2^48 - 1, which fits in unsigned long long) are taken mod
    // 900000 and offset by 100000. That gives six digits, from 100000 to 999999, that depend only
    // on the tenant and the month.
    return std::to_string(100000 + std::stoull(digest.substr(0, 12), nullptr, 16) % 900000);
}
} // namespace

std::vector<BillingService::Pages> BillingService::pages_of(const Caller& caller,
                                                            const std::string& tenant_id) {
    require_role(caller, Role::admin);
    // Pages are counted after this read returns, so reading the stored files holds no connection.
    const auto documents = context_.db.read([&](store::Connection& c) {
        if (!store::tenant_store::find(c, tenant_id)) {
            throw not_found("Tenant");
        }
        return store::billing_store::documents_of(c, tenant_id);
    });
    std::vector<Pages> pages;
    pages.reserve(documents.size());
    for (const auto& document : documents) {
        pages.push_back({document.created_at, page_count(document.file_key)});
    }
    return pages;
}

int BillingService::page_count(const std::string& file_key) {
    {
        // The lock is held only around the cache lookup and store, not while the file is read, so
        // one slow file does not block other counts.
        std::lock_guard lock(counted_mutex_);
        if (auto found = counted_.find(file_key); found != counted_.end()) {
            return found->second;
        }
    }
    int pages = 1;
    try {
        pages = documents::pdf_page_count(files_.get(file_key));
    } catch (const std::exception& e) {
        // A file that cannot be read was still received and handled: it is billed as one page.
        log::warn("Pages of a stored file could not be counted",
                  {{"file_key", file_key}, {"error", e.what()}});
    }
    std::lock_guard lock(counted_mutex_);
    counted_[file_key] = pages;
    return pages;
}

std::vector<BillingInvoice> BillingService::invoices(const Caller& caller,
                                                     const std::string& tenant_id) {
    const std::string current = month_of(clock::iso8601(clock::now_ms()));
    std::map<std::string, std::int64_t> pages_by_month;
    for (const auto& document : pages_of(caller, tenant_id)) {
        // YYYY-MM strings sort in month order, so this keeps only months before the current UTC
        // month.
        if (const std::string month = month_of(document.created_at); month < current) {
            pages_by_month[month] += document.pages;
        }
    }
    const double price = context_.settings.billing.page_price_eur;
    std::vector<BillingInvoice> invoices;
    // Walking the map backwards gives the newest month first. Each invoice is dated the first day
    // of the month after the billed one.
    for (auto month = pages_by_month.rbegin(); month != pages_by_month.rend(); ++month) {
        BillingInvoice invoice;
        invoice.created_at = month_after(month->first) + "-01T00:00:00.000Z";
        invoice.pantheon_id = erp_number(tenant_id, month->first);
        // Prefixing the month with q gives the second number a different digest from the first.
        invoice.pantheon_document_q_id = "Q" + erp_number(tenant_id, "q" + month->first);
        invoice.total = cents(static_cast<double>(month->second) * price);
        invoices.push_back(std::move(invoice));
    }
    return invoices;
}

ProcessingCosts BillingService::processing_costs(const Caller& caller,
                                                 const std::string& tenant_id) {
    // Timestamps of this form compare as strings in time order, so created_at >= since selects
    // documents of the last 30 days.
    const std::string since = clock::iso8601(clock::now_ms() - 30 * day_ms);
    ProcessingCosts costs;
    for (const auto& document : pages_of(caller, tenant_id)) {
        costs.total_number_of_processed_pages_all_time += document.pages;
        if (document.created_at >= since) {
            costs.total_number_of_processed_pages_last_30_days += document.pages;
        }
    }
    const double price = context_.settings.billing.processing_cost_per_page_usd;
    // Costs are left unrounded, unlike invoice totals.
    costs.total_processing_cost_all_time =
        static_cast<double>(costs.total_number_of_processed_pages_all_time) * price;
    costs.total_processing_cost_last_30_days =
        static_cast<double>(costs.total_number_of_processed_pages_last_30_days) * price;
    return costs;
}

} // namespace korvel::service
