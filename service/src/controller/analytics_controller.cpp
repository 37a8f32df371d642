#include "controller/controllers.h"
#include "controller/http.h"

#include "core/errors.h"

#include <regex>

namespace korvel::controller {
namespace {

std::string required_text(const httplib::Request& req, const char* key) {
    const auto value = query_text(req, key);
    if (!value || value->empty()) {
        throw validation_error(key, std::string(key) + " is required.");
    }
    return *value;
}

// An id given in the query; the same form as an id in the address.
std::optional<std::string> optional_id(const httplib::Request& req, const char* key) {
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

int months_of(const httplib::Request& req) {
    static const std::regex number("[0-9]{1,3}");
    const auto value = query_text(req, "months");
    if (!value || value->empty()) {
        return 12;
    }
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
                   const auto caller = caller_of(req, s.access);
                   service::DailyUsageQuery query;
                   query.date_from = required_text(req, "date_from");
                   query.date_to = required_text(req, "date_to");
                   query.business_unit_id = optional_id(req, "business_unit_id");
                   send_json(res, s.analytics.daily_usage(caller, query));
               });
    server.Get("/api/analytics/trends", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        service::TrendsQuery query;
        query.months = months_of(req);
        query.tenant_id = optional_id(req, "tenant_id");
        send_json(res, s.analytics.trends(caller, query));
    });
}

} // namespace korvel::controller
