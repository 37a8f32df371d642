#include "controller/http.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "standins/standins.h"

#include <regex>

// The crash-report intake: envelopes of the crash reporter's protocol, each event stored as sent.
namespace korvel::standins {

using controller::send_json;
using nlohmann::json;

namespace {
// The key a crash-report client sends: in the query, in X-Sentry-Auth, or in the envelope header.
std::string sentry_key(const httplib::Request& req, const json& envelope_header) {
    if (req.has_param("sentry_key")) {
        return req.get_param_value("sentry_key");
    }
    std::smatch match;
    const std::string auth = req.get_header_value("X-Sentry-Auth");
    if (std::regex_search(auth, match, std::regex("sentry_key=([^, ]+)"))) {
        return match[1];
    }
    const std::string dsn = envelope_header.value("dsn", "");
    if (std::regex_search(dsn, match, std::regex("^https?://([^@:/]+)@"))) {
        return match[1];
    }
    return {};
}

// An envelope: a header line, then per item a header line and a payload (of `length` bytes when
// given).
std::vector<json> envelope_events(const std::string& body, json& header) {
    std::vector<json> events;
    std::size_t position = body.find('\n');
    header = json::parse(body.substr(0, position), nullptr, false);
    if (!header.is_object()) {
        throw ApiError(400, "INVALID_ENVELOPE", "The envelope header is not a JSON object.");
    }
    while (position != std::string::npos && position + 1 < body.size()) {
        const std::size_t item_start = position + 1;
        const std::size_t item_end = body.find('\n', item_start);
        const json item =
            json::parse(body.substr(item_start, item_end - item_start), nullptr, false);
        if (!item.is_object()) {
            if (body.find_first_not_of("\r\n ", item_start) == std::string::npos) {
                break;
            }
            throw ApiError(400, "INVALID_ENVELOPE",
                           "An envelope item header is not a JSON object.");
        }
        const std::size_t payload_start =
            item_end == std::string::npos ? body.size() : item_end + 1;
        std::size_t payload_end;
        if (item.contains("length") && item["length"].is_number_unsigned()) {
            payload_end = payload_start + item["length"].get<std::size_t>();
            if (payload_end > body.size()) {
                throw ApiError(400, "INVALID_ENVELOPE",
                               "An envelope item is shorter than its length.");
            }
        } else {
            payload_end = std::min(body.find('\n', payload_start), body.size());
        }
        if (item.value("type", "") == "event") {
            const json event = json::parse(body.substr(payload_start, payload_end - payload_start),
                                           nullptr, false);
            if (!event.is_object()) {
                throw ApiError(400, "INVALID_ENVELOPE", "An event is not a JSON object.");
            }
            events.push_back(event);
        }
        position = payload_end < body.size() ? payload_end : std::string::npos;
        if (position != std::string::npos && body[position] != '\n') {
            position = body.find('\n', position);
        }
    }
    return events;
}
} // namespace

namespace {
void add_crash_report(store::Connection& c, int project_id,
                      const std::optional<std::string>& event_id, const json& event) {
    c.execute(
        "INSERT INTO crash_reports (project_id, event_id, received_at, event) VALUES (?, ?, ?, ?)",
        project_id, event_id, clock::iso8601(clock::now_ms()), event.dump());
}
} // namespace

json crash_reports(store::Connection& c) {
    json reports = json::array();
    auto rows =
        c.query("SELECT project_id, event_id, received_at, event FROM crash_reports ORDER BY seq");
    while (rows.step()) {
        reports.push_back({{"project_id", rows.integer(0)},
                           {"event_id", rows.is_null(1) ? json(nullptr) : json(rows.text(1))},
                           {"received_at", rows.text(2)},
                           {"event", json::parse(rows.text(3))}});
    }
    return reports;
}

void add_crash_intake_routes(httplib::Server& server, StandIns& s) {
    server.Post(R"(/crash-reports/api/(\d{1,9})/envelope/?)", [&s](const httplib::Request& req,
                                                                   httplib::Response& res) {
        const auto& settings = s.context.settings;
        json header;
        const auto events = envelope_events(req.body, header);
        if (std::stoi(req.matches[1]) != settings.crash_project_id) {
            throw not_found("Project");
        }
        if (!crypto::equal_constant_time(sentry_key(req, header), settings.crash_public_key)) {
            throw unauthorized("Unknown crash-report key.");
        }
        s.context.db.write([&](store::Connection& c) {
            for (const auto& event : events) {
                add_crash_report(
                    c, settings.crash_project_id,
                    event.contains("event_id") && event["event_id"].is_string()
                        ? std::optional(event["event_id"].get<std::string>())
                        : std::nullopt,
                    event);
            }
        });
        send_json(res, {{"id", header.value("event_id", "")}});
    });
}

} // namespace korvel::standins
