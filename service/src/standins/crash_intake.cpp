#include "controller/http.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/json_input.h"
#include "standins/standins.h"

#include <regex>

// The crash-report intake: envelopes of the crash reporter's protocol, each event stored as sent.
namespace korvel::standins {

using controller::send_json;
using nlohmann::json;

namespace {
// A member that should be text; anything else counts as absent.
std::string text_member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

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
    const std::string dsn = text_member(envelope_header, "dsn");
    if (std::regex_search(dsn, match, std::regex("^https?://([^@:/]+)@"))) {
        return match[1];
    }
    return {};
}

// One envelope carries a few events; more items than this is not a crash reporter talking.
constexpr std::size_t max_items = 100;

[[noreturn]] void refuse(const char* message) {
    throw ApiError(400, "INVALID_ENVELOPE", message);
}

std::string envelope_header_line(const std::string& body) {
    return body.substr(0, body.find('\n'));
}

// The events of an envelope: after the header line, per item a header line and a payload of
// `length` bytes, or up to the next line end without it. Every length is checked against what is
// left of the body, and each item moves forward, so a request costs at most one pass over it.
std::vector<json> envelope_events(const std::string& body) {
    std::vector<json> events;
    std::size_t position = body.find('\n');
    for (std::size_t items = 0; position != std::string::npos && position + 1 < body.size();
         ++items) {
        if (items == max_items) {
            refuse("The envelope has too many items.");
        }
        const std::size_t item_start = position + 1;
        const std::size_t item_end = std::min(body.find('\n', item_start), body.size());
        const json item = input::parse(body.substr(item_start, item_end - item_start));
        if (!item.is_object()) {
            if (body.find_first_not_of("\r\n ", item_start) == std::string::npos) {
                break;
            }
            refuse("An envelope item header is not a JSON object.");
        }
        const std::size_t payload_start = std::min(item_end + 1, body.size());
        std::size_t payload_end;
        if (item.contains("length")) {
            if (!item["length"].is_number_unsigned() ||
                item["length"].get<std::uint64_t>() > body.size() - payload_start) {
                refuse("An envelope item is shorter than its length.");
            }
            payload_end = payload_start + item["length"].get<std::size_t>();
        } else {
            payload_end = std::min(body.find('\n', payload_start), body.size());
        }
        if (text_member(item, "type") == "event") {
            const json event = input::parse(body.substr(payload_start, payload_end - payload_start));
            if (!event.is_object()) {
                refuse("An event is not a JSON object.");
            }
            events.push_back(event);
        }
        position = payload_end < body.size() ? body.find('\n', payload_end) : std::string::npos;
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
        // Who is sending is settled before the items are read.
        if (std::stoi(req.matches[1]) != settings.crash_project_id) {
            throw not_found("Project");
        }
        const json header = input::parse(envelope_header_line(req.body));
        if (!header.is_object()) {
            refuse("The envelope header is not a JSON object.");
        }
        if (!crypto::equal_constant_time(sentry_key(req, header), settings.crash_public_key)) {
            throw unauthorized("Unknown crash-report key.");
        }
        const auto events = envelope_events(req.body);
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
        send_json(res, {{"id", text_member(header, "event_id")}});
    });
}

} // namespace korvel::standins
