#pragma once

#include "core/time_zone.h"
#include "service/context.h"
#include "service/identity/access.h"
#include "store/database.h"
#include "store/usage_store.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Documents and pages received in one day or one month, named by its first day (YYYY-MM-DD).
struct PeriodUsage {
    std::string first_day;
    std::int64_t documents = 0;
    std::int64_t pages = 0;
};

struct DailyUsage {
    std::vector<PeriodUsage> days;       // days without documents are left out
    std::vector<store::UnitUsage> units; // units with documents, most pages first
    std::int64_t documents = 0;
    std::int64_t pages = 0;
};

// Documents and pages received by a tenant, per day and unit or per month, counted in the
// tenant's time zone. Tenant administrators see their own tenant only.
class AnalyticsService {
public:
    explicit AnalyticsService(Context& context) : context_(context) {}

    DailyUsage daily_usage(const Caller& caller, const DailyUsageQuery& query) const;
    // The last `months` months up to the current one, oldest first, months without documents as
    // zeros.
    std::vector<PeriodUsage> trends(const Caller& caller, const TrendsQuery& query) const;

private:
    Context& context_;
};

} // namespace korvel::service
