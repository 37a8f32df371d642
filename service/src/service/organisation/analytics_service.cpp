/*
 * Answers usage questions for one tenant by slicing time into days or months of the tenant's own
 * time zone and asking the usage store about each slice. zone_of resolves that zone inside the
 * same read that does the counting. daily_usage checks its dates and unit filter, then walks the
 * period day by day, summing per day and per unit. trends walks from the oldest month to the
 * current one and takes each month's total.
 */
#include "service/organisation/analytics_service.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/time_zone.h"
#include "store/business_unit_store.h"
#include "store/usage_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <stdexcept>

namespace korvel::service {

using store::Connection;
namespace usage = store::usage_store;
using namespace std::chrono;

namespace {
constexpr const char* kDefaultTimeZone = "Europe/Ljubljana";
} // namespace

// Writes a zero-padded date such as 2025-03-07.
std::string text_of(year_month_day day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  unsigned(day.month()), unsigned(day.day()));
    return text;
}

TimeZone zone_of(Connection& c, const std::string& tenant_id) {
    // A tenant with no stored time zone is treated as unknown, so the caller gets a 404 rather
    // than counts in a guessed zone.
    const auto name = usage::time_zone(c, tenant_id);
    if (!name) {
        throw not_found("Tenant");
    }
    try {
        return TimeZone(*name);
    } catch (const std::invalid_argument&) {
        log::warn("Unknown time zone of a tenant; counting in the default one",
                  {{"tenant_id", tenant_id}, {"time_zone", *name}});
        return TimeZone(kDefaultTimeZone);
    }
}

namespace {

// Accepts exactly four, two and two digits. A well-formed but impossible date such as 2025-02-30
// fails ok() and gets the same validation error, named after field.
year_month_day date_of(const std::string& text, const char* field) {
    static const std::regex form(R"((\d{4})-(\d{2})-(\d{2}))");
    std::smatch parts;
    if (std::regex_match(text, parts, form)) {
        const year_month_day date{year{std::stoi(parts[1])},
                                  month{static_cast<unsigned>(std::stoi(parts[2]))},
                                  day{static_cast<unsigned>(std::stoi(parts[3]))}};
        if (date.ok()) {
            return date;
        }
    }
    throw validation_error(field, std::string(field) + " is a date written YYYY-MM-DD.");
}

} // namespace

DailyUsage AnalyticsService::daily_usage(const Caller& caller, const DailyUsageQuery& query) const {
    require_role(caller, Role::tenant_admin);
    const year_month_day first = date_of(query.date_from, "date_from");
    const year_month_day last = date_of(query.date_to, "date_to");
    if (sys_days(first) > sys_days(last)) {
        throw validation_error("date_from", "date_from must not be after date_to.");
    }
    // The period counts both ends: 2024-01-01 to 2024-12-31 is 366 days and passes, while one day
    // more is refused.
    if ((sys_days(last) - sys_days(first)).count() + 1 > kMaxUsageDays) {
        throw validation_error("date_to", "The period is longer than " +
                                              std::to_string(kMaxUsageDays) + " days.");
    }
    return context_.db.read([&](Connection& c) {
        // A unit of another tenant is refused like an unknown one, with the same message.
        if (query.business_unit_id) {
            const auto unit = store::business_unit_store::find(c, *query.business_unit_id);
            if (!unit || unit->tenant_id != caller.tenant_id) {
                throw validation_error("business_unit_id",
                                       "business_unit_id is not a business unit of the tenant.");
            }
        }
        TimeZone zone = zone_of(c, caller.tenant_id);
        DailyUsage usage_of_period;
        std::map<std::string, store::UnitUsage> by_unit;
        // Each day runs from the zone's start of that day to the start of the next, so it need not
        // be 24 hours long. Carrying end into start keeps the slices free of gaps and overlaps.
        std::int64_t start = zone.start_of(first);
        for (sys_days day = sys_days(first); day <= sys_days(last); day += days{1}) {
            const std::int64_t end = zone.start_of(year_month_day(day + days{1}));
            store::UnitUsage that_day;
            for (const auto& unit :
                 usage::per_unit(c, caller.tenant_id, {start, end}, query.business_unit_id)) {
                auto& sum = by_unit[unit.business_unit_id];
                sum.documents += unit.documents;
                sum.pages += unit.pages;
                that_day.documents += unit.documents;
                that_day.pages += unit.pages;
            }
            // A day with no documents is left out of days and of the period totals, though by_unit
            // has already taken its figures.
            if (that_day.documents > 0) {
                usage_of_period.days.push_back(
                    {text_of(year_month_day(day)), that_day.documents, that_day.pages});
                usage_of_period.documents += that_day.documents;
                usage_of_period.pages += that_day.pages;
            }
            start = end;
        }
        // by_unit is a std::map, so units come out in ascending id order before the sort by pages.
        for (auto& [id, sum] : by_unit) {
            sum.business_unit_id = id;
            usage_of_period.units.push_back(std::move(sum));
        }
        // Stable, so units with as many pages keep the order of their ids.
        std::stable_sort(usage_of_period.units.begin(), usage_of_period.units.end(),
                         [](const auto& a, const auto& b) { return a.pages > b.pages; });
        return usage_of_period;
    });
}

std::vector<PeriodUsage> AnalyticsService::trends(const Caller& caller,
                                                  const TrendsQuery& query) const {
    require_role(caller, Role::tenant_admin);
    if (query.months < 1 || query.months > kMaxTrendMonths) {
        throw validation_error("months", "months is a whole number from 1 to " +
                                             std::to_string(kMaxTrendMonths) + ".");
    }
    std::string tenant_id = caller.tenant_id;
    // Naming one's own tenant needs no operator role; only naming a different tenant does.
    if (query.tenant_id && *query.tenant_id != caller.tenant_id) {
        if (!caller.is_admin()) {
            throw forbidden("Only an operator may see the trends of another tenant.");
        }
        tenant_id = *query.tenant_id;
    }
    return context_.db.read([&](Connection& c) {
        TimeZone zone = zone_of(c, tenant_id);
        const year_month_day today = zone.day_of(clock::now_ms());
        const year_month current = today.year() / today.month();
        std::vector<PeriodUsage> trends;
        // Oldest first: with months = 3 in February 2025, the loop yields 2024-12, 2025-01 and
        // 2025-02, and year_month arithmetic carries across the year.
        for (int back = query.months - 1; back >= 0; --back) {
            const year_month month = current - months{back};
            const year_month_day first = month / 1;
            // The current month's range reaches the start of next month, so it holds what has
            // arrived so far.
            const store::TimeRange range{zone.start_of(first),
                                         zone.start_of((month + months{1}) / 1)};
            const auto total = usage::total(c, tenant_id, range);
            trends.push_back({text_of(first), total.documents, total.pages});
        }
        return trends;
    });
}

} // namespace korvel::service
