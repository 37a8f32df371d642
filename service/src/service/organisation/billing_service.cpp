#include "service/organisation/billing_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/time_zone.h"
#include "service/organisation/analytics_service.h"
#include "store/billing_store.h"
#include "store/tenant_store.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

namespace korvel::service {

namespace {
constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;

double cents(double euros) {
    return std::round(euros * 100.0) / 100.0;
}

using std::chrono::year_month;

// The instant of a stored "2025-03-15T10:20:30.123Z".
std::int64_t instant_of(const std::string& timestamp) {
    int y = 1970, mo = 1, d = 1, h = 0, mi = 0, s = 0, ms = 0;
    std::sscanf(timestamp.c_str(), "%d-%d-%dT%d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &ms);
    const std::chrono::sys_days day{std::chrono::year{y} / mo / d};
    return std::chrono::duration_cast<std::chrono::milliseconds>(day.time_since_epoch()).count() +
           ((h * 60LL + mi) * 60 + s) * 1000 + ms;
}

// The tenant's local month of an instant: usage is counted in the same months, so a document
// received late on the last evening of a month is billed with the month it shows in.
year_month month_of(TimeZone& zone, std::int64_t ms) {
    const auto day = zone.day_of(ms);
    return day.year() / day.month();
}

// "2025-03"
std::string text_of(year_month month) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u", int(month.year()), unsigned(month.month()));
    return text;
}

// The billing ERP numbers its documents; ours stand in with a number that is the same every time
// the same tenant's month is asked for.
std::string erp_number(const std::string& tenant_id, const std::string& month) {
    const std::string digest = crypto::sha256_hex(tenant_id + "/" + month);
    return std::to_string(100000 + std::stoull(digest.substr(0, 12), nullptr, 16) % 900000);
}
} // namespace

std::vector<BillingService::Pages> BillingService::pages_of(const Caller& caller,
                                                            const std::string& tenant_id) {
    require_role(caller, Role::admin);
    const auto documents = context_.db.read([&](store::Connection& c) {
        if (!store::tenant_store::find(c, tenant_id)) {
            throw not_found("Tenant");
        }
        return store::billing_store::documents_of(c, tenant_id);
    });
    std::vector<Pages> pages;
    pages.reserve(documents.size());
    for (const auto& document : documents) {
        pages.push_back({document.created_at, document.pages});
    }
    return pages;
}

std::vector<BillingInvoice> BillingService::invoices(const Caller& caller,
                                                     const std::string& tenant_id) {
    const auto documents = pages_of(caller, tenant_id);
    TimeZone zone = context_.db.read([&](store::Connection& c) { return zone_of(c, tenant_id); });
    const year_month current = month_of(zone, clock::now_ms());
    std::map<year_month, std::int64_t> pages_by_month;
    for (const auto& document : documents) {
        if (const year_month month = month_of(zone, instant_of(document.created_at));
            month < current) {
            pages_by_month[month] += document.pages;
        }
    }
    const double price = context_.settings.billing.page_price_eur;
    std::vector<BillingInvoice> invoices;
    for (auto month = pages_by_month.rbegin(); month != pages_by_month.rend(); ++month) {
        BillingInvoice invoice;
        // Billed when the tenant's next month begins.
        invoice.created_at =
            clock::iso8601(zone.start_of((month->first + std::chrono::months{1}) / 1));
        const std::string month_text = text_of(month->first);
        invoice.pantheon_id = erp_number(tenant_id, month_text);
        invoice.pantheon_document_q_id = "Q" + erp_number(tenant_id, "q" + month_text);
        invoice.total = cents(static_cast<double>(month->second) * price);
        invoices.push_back(std::move(invoice));
    }
    return invoices;
}

ProcessingCosts BillingService::processing_costs(const Caller& caller,
                                                 const std::string& tenant_id) {
    const std::string since = clock::iso8601(clock::now_ms() - 30 * day_ms);
    ProcessingCosts costs;
    for (const auto& document : pages_of(caller, tenant_id)) {
        costs.total_number_of_processed_pages_all_time += document.pages;
        if (document.created_at >= since) {
            costs.total_number_of_processed_pages_last_30_days += document.pages;
        }
    }
    const double price = context_.settings.billing.processing_cost_per_page_usd;
    costs.total_processing_cost_all_time =
        static_cast<double>(costs.total_number_of_processed_pages_all_time) * price;
    costs.total_processing_cost_last_30_days =
        static_cast<double>(costs.total_number_of_processed_pages_last_30_days) * price;
    return costs;
}

} // namespace korvel::service
