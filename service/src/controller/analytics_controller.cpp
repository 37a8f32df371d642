/*
 * Serves the two analytics reads, daily usage and monthly trends. Each handler first resolves the
 * caller and then turns query parameters into a service query. Dates are required as text, ids
 * must match a short id pattern, and months default to 12. The service's result is then reshaped
 * into JSON, where each day, unit or month becomes an object holding its own key plus
 * total_documents and total_pages.
 */
#include "controller/controllers.h"
#include "controller/http.h"

#include "core/errors.h"

#include <regex>

namespace korvel::controller {
namespace {

// A parameter that is missing or present but empty is refused in the same way, with the
// parameter's name as the field.
std::string required_text(const httplib::Request& req, const char* key) {
    const auto value = query_text(req, key);
    if (!value || value->empty()) {
        throw validation_error(key, std::string(key) + " is required.");
    }
    return *value;
}

// An id given in the query; the same form as an id in the address.
std::optional<std::string> optional_id(const httplib::Request& req, const char* key) {
    // Allows 1 to 64 letters, digits or hyphens. A value such as "a/b", or 65 characters, is a
    // validation error.
    static const std::regex id_form("[A-Za-z0-9-]{1,64}");
    const auto value = query_text(req, key);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    if (!std::regex_match(*value, id_form)) {
        throw validation_error(key, std::string(key) + " is not a valid id.");
    }
    return value;
}

// Every row in the answers has this shape. Only the name of the first key changes: date,
// business_unit_id or month.
json totals(const char* key, const std::string& value, std::int64_t documents, std::int64_t pages) {
    return {{key, value}, {"total_documents", documents}, {"total_pages", pages}};
}

json usage_to_json(const service::DailyUsage& usage) {
    json days = json::array();
    for (const auto& day : usage.days) {
        days.push_back(totals("date", day.first_day, day.documents, day.pages));
    }
    json units = json::array();
    for (const auto& unit : usage.units) {
        units.push_back(
            totals("business_unit_id", unit.business_unit_id, unit.documents, unit.pages));
    }
    return {{"usage_data", std::move(days)},
            {"business_unit_breakdown", std::move(units)},
            {"total_documents", usage.documents},
            {"total_pages", usage.pages}};
}

json trends_to_json(const std::vector<service::PeriodUsage>& trends) {
    json months = json::array();
    for (const auto& month : trends) {
        months.push_back(totals("month", month.first_day, month.documents, month.pages));
    }
    return {{"trends", std::move(months)}};
}

int months_of(const httplib::Request& req) {
    static const std::regex number("[0-9]{1,3}");
    const auto value = query_text(req, "months");
    // If months is absent or empty, the default of 12 is used.
    if (!value || value->empty()) {
        return 12;
    }
    // Because only 1 to 3 digits are allowed, std::stoi cannot overflow. "6" gives 6, "6m" and
    // "1000" are refused, and "0" passes this form check.
    if (!std::regex_match(*value, number)) {
        throw validation_error("months", "months is a whole number from 1 to " +
                                             std::to_string(service::kMaxTrendMonths) + ".");
    }
    return std::stoi(*value);
}

} // namespace

void add_analytics_routes(httplib::Server& server, service::Services& s) {
    server.Get("/api/analytics/daily-usage",
               [&s](const httplib::Request& req, httplib::Response& res) {
                   // The caller is resolved before any query parameter is read.
                   const auto caller = caller_of(req, s.access);
                   service::DailyUsageQuery query;
                   query.date_from = required_text(req, "date_from");
                   query.date_to = required_text(req, "date_to");
                   query.business_unit_id = optional_id(req, "business_unit_id");
                   send_json(res, usage_to_json(s.analytics.daily_usage(caller, query)));
               });
    server.Get("/api/analytics/trends", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        service::TrendsQuery query;
        query.months = months_of(req);
        query.tenant_id = optional_id(req, "tenant_id");
        send_json(res, trends_to_json(s.analytics.trends(caller, query)));
    });
}

} // namespace korvel::controller
