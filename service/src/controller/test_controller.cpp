/*
 * Registers the /__test__ routes. They read back uploaded diagnostic logs and recorded requests,
 * clear the recorder, move a document's receipt time, and arm the mail drop to end the process.
 * instant_of turns the received_at text into milliseconds since the Unix epoch for
 * usage_store::set_received_at.
 */
#include "controller/controllers.h"
#include "controller/http.h"

#include "core/errors.h"
#include "store/usage_store.h"

#include <chrono>
#include <regex>

namespace korvel::controller {
namespace {

// "2025-03-01T00:30:00Z" or with milliseconds, in UTC.
std::int64_t instant_of(const std::string& text) {
    using namespace std::chrono;
    // Static, so the pattern is compiled once.
    static const std::regex form(
        R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{3}))?Z)");
    std::smatch p;
    // Unmatched groups read as 0, which only the optional milliseconds group can be.
    const auto number = [&p](int i) { return p[i].matched ? std::stoi(p[i]) : 0; };
    if (!std::regex_match(text, p, form)) {
        throw validation_error("received_at",
                               "received_at is an instant like 2025-03-01T00:30:00Z.");
    }
    const year_month_day date{year{number(1)}, month{unsigned(number(2))},
                              day{unsigned(number(3))}};
    // For example, "2025-03-01T00:30:00.250Z" gives 1740787200000 for the day, plus 1800000 for
    // the time and 250 for the milliseconds, which is 1740789000250.
    const auto at = sys_days(date) + hours{number(4)} + minutes{number(5)} + seconds{number(6)} +
                    milliseconds{number(7)};
    return duration_cast<milliseconds>(at.time_since_epoch()).count();
}

} // namespace

// Read-back for the end-to-end tests; only mounted with --test-endpoints.
void add_test_routes(httplib::Server& server, service::Services& s, RequestRecorder& recorder) {
    server.Get("/__test__/logs", [&s](const httplib::Request&, httplib::Response& res) {
        json results = json::array();
        for (const auto& log : s.diagnostics.uploaded_logs()) {
            // A log with no tenant or user id gets null for it.
            results.push_back({{"tenant_id", log.tenant_id ? json(*log.tenant_id) : json()},
                               {"user_id", log.user_id ? json(*log.user_id) : json()},
                               {"received_at", log.received_at},
                               {"body", log.body}});
        }
        send_json(res, {{"results", results}});
    });
    server.Get("/__test__/requests", [&recorder](const httplib::Request&, httplib::Response& res) {
        send_json(res, {{"results", recorder.entries()}});
    });
    // Moves a document's receipt, so usage over past days and months can be seeded.
    server.Put(std::string("/__test__/usage/") + id_segment,
               [&s](const httplib::Request& req, httplib::Response& res) {
                   const std::string id = record_id(req);
                   // A missing received_at reads as "", which fails the pattern and gives a
                   // validation error.
                   const auto at = instant_of(body_of(req).value("received_at", ""));
                   const bool moved = s.context.db.write([&](store::Connection& c) {
                       return store::usage_store::set_received_at(c, id, at);
                   });
                   // The write returning false is answered as a missing document, with 404.
                   if (!moved) {
                       throw not_found("Document");
                   }
                   res.status = 204;
               });
    // The next received mail ends the service while it is handled, as a crash in it would.
    server.Post("/__test__/mail-drop/crash-at-next-message",
                [&s](const httplib::Request&, httplib::Response& res) {
                    // With no mail drop configured this answers 404 instead of arming anything.
                    if (!s.mail_drop) {
                        throw not_found("Mail drop folder");
                    }
                    s.mail_drop->end_process_at_next_message();
                    res.status = 204;
                });
    server.Delete("/__test__/requests",
                  [&recorder](const httplib::Request&, httplib::Response& res) {
                      recorder.clear();
                      res.status = 204;
                  });
}

} // namespace korvel::controller
