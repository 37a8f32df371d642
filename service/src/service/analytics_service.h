#pragma once

#include "core/time_zone.h"
#include "service/access.h"
#include "service/context.h"
#include "store/database.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace korvel::service {

// A day written YYYY-MM-DD.
std::string text_of(std::chrono::year_month_day day);
// The tenant's time zone; a stored name ICU does not know falls back to the default, loudly.
// Throws 404 for an unknown tenant.
TimeZone zone_of(store::Connection& c, const std::string& tenant_id);

// The longest period of one daily-usage answer, and the most months of one trends answer.
inline constexpr int kMaxUsageDays = 366;
inline constexpr int kMaxTrendMonths = 36;

struct DailyUsageQuery {
    std::string date_from; // YYYY-MM-DD, first day of the period in the tenant's time zone
    std::string date_to;   // YYYY-MM-DD, last day, inclusive
    std::optional<std::string> business_unit_id;
};

struct TrendsQuery {
    int months = 12;
    std::optional<std::string> tenant_id; // another tenant's trends, for ADMIN only
};

// Documents and pages received by a tenant, per day and unit or per month, counted in the
// tenant's time zone. Tenant administrators see their own tenant only.
class AnalyticsService {
public:
    explicit AnalyticsService(Context& context) : context_(context) {}

    // {usage_data: [{date, total_documents, total_pages}], business_unit_breakdown:
    // [{business_unit_id, total_documents, total_pages}], total_documents, total_pages}; days and
    // units without documents are left out.
    nlohmann::json daily_usage(const Caller& caller, const DailyUsageQuery& query) const;
    // {trends: [{month: "YYYY-MM-01", total_documents, total_pages}]}: the last `months` months up
    // to the current one, oldest first, months without documents as zeros.
    nlohmann::json trends(const Caller& caller, const TrendsQuery& query) const;

private:
    Context& context_;
};

} // namespace korvel::service
