/*
 * Checks when the daily summary mail is sent and what it says. Each test owns a fresh TestServer.
 * configure sets the tenant's notification settings through the API, then writes its time zone and
 * last summarised day straight into the store, and send_due runs the summary job at a chosen
 * instant. Mails are read back from the test-only /__test__/codes listing, filtered to
 * daily_summary messages, and compared against a count taken before each run.
 */
#include "core/clock.h"
#include "core/time_zone.h"
#include "documents/fixtures.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

using korvel::testing::TestServer;
using nlohmann::json;

namespace {

// Milliseconds of a UTC time written "YYYY-MM-DDTHH:MM".
std::int64_t at(const std::string& utc) {
    // strptime fills the broken-down time and timegm reads it as UTC, so "2030-03-02T05:30" gives
    // the seconds of that minute since the epoch, which are then multiplied by 1000.
    std::tm parts{};
    strptime(utc.c_str(), "%Y-%m-%dT%H:%M", &parts);
    return static_cast<std::int64_t>(timegm(&parts)) * 1000;
}

class DailySummaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        token = server.id_token("tenant.admin");
        tenant_id = server.api("GET", "tenant/me", token).body["aggregate_id"].get<std::string>();
    }

    void configure(const std::string& zone, bool on, const std::vector<std::string>& emails,
                   const std::optional<std::string>& last_day) {
        const auto patched = server.api("PATCH", "tenant", token,
                                        json{{"notification_configuration",
                                              {{"notification_emails", emails},
                                               {"notify_new_document", false},
                                               {"auto_response_new_document", false},
                                               {"send_daily_summary", on}}}});
        ASSERT_EQ(patched.status, 200) << patched.text;
        // Deleting the tenant's daily_summaries rows clears any day a previous case in the loop
        // recorded, and last_day, when given, marks that day as already summarised.
        server.app().services().context.db.write([&](korvel::store::Connection& c) {
            c.execute("UPDATE tenants SET time_zone = ? WHERE aggregate_id = ?", zone, tenant_id);
            c.execute("DELETE FROM daily_summaries WHERE tenant_id = ?", tenant_id);
            if (last_day) {
                c.execute("INSERT INTO daily_summaries (tenant_id, last_day, sent_at) "
                          "VALUES (?, ?, '2030-01-01T00:00:00.000Z')",
                          tenant_id, *last_day);
            }
        });
    }

    int send_due(std::int64_t now_ms) {
        return server.app().services().daily_summary->send_due(now_ms);
    }

    // Summaries mailed so far: recipient and text.
    std::vector<std::pair<std::string, std::string>> summaries() {
        std::vector<std::pair<std::string, std::string>> found;
        // The listing keeps every earlier mail, so callers count the entries before a run and look
        // only at the new ones.
        const auto mailed = server.raw("GET", "/__test__/codes", "", "");
        for (const auto& message : mailed.body["results"]) {
            if (message["kind"] == "daily_summary") {
                found.emplace_back(message["to"], message["code"]);
            }
        }
        return found;
    }

    TestServer server;
    std::string token;
    std::string tenant_id;
};

TEST_F(DailySummaryTest, TheDayBeforeIsSentOnceAfterTheLocalHour) {
    struct Case {
        std::string name;
        std::string zone;
        std::string now; // UTC
        bool on;
        std::vector<std::string> emails;
        std::optional<std::string> last_day;
        std::string day; // the day summarised; empty: nothing is sent
    };
    // At 05:30 UTC in early March, Ljubljana (UTC+1) is at 06:30, past six, so 1 March is due,
    // while in UTC itself it is not yet six. At 18:00 UTC on 1 March, Auckland (UTC+13) is already
    // at 07:00 on 2 March, so 1 March is summarised. At 10:30 UTC, New York (UTC-5) is at 05:30.
    // After a gap, only the previous day is sent and the earlier days are not.
    const std::vector<Case> cases = {
        {"after six in Ljubljana",
         "Europe/Ljubljana",
         "2030-03-02T05:30",
         true,
         {"racuni@demo.example", "vodja@demo.example"},
         std::nullopt,
         "2030-03-01"},
        {"not yet six where the tenant is",
         "UTC",
         "2030-03-02T05:30",
         true,
         {"racuni@demo.example"},
         std::nullopt,
         ""},
        {"already the next day in Auckland, still the day before in UTC",
         "Pacific/Auckland",
         "2030-03-01T18:00",
         true,
         {"racuni@demo.example"},
         std::nullopt,
         "2030-03-01"},
        {"past six in UTC, not yet in New York",
         "America/New_York",
         "2030-03-02T10:30",
         true,
         {"racuni@demo.example"},
         std::nullopt,
         ""},
        {"already sent for that day",
         "Europe/Ljubljana",
         "2030-03-02T05:30",
         true,
         {"racuni@demo.example"},
         "2030-03-01",
         ""},
        {"off for days: the last day only",
         "Europe/Ljubljana",
         "2030-03-02T05:30",
         true,
         {"racuni@demo.example"},
         "2030-02-20",
         "2030-03-01"},
        {"switched off",
         "Europe/Ljubljana",
         "2030-03-02T05:30",
         false,
         {"racuni@demo.example"},
         std::nullopt,
         ""},
        {"no addresses", "Europe/Ljubljana", "2030-03-02T05:30", true, {}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.zone, c.on, c.emails, c.last_day);
        const auto before = summaries().size();
        // send_due returns the number of summaries sent, so the two-recipient Ljubljana case still
        // counts 1.
        EXPECT_EQ(send_due(at(c.now)), c.day.empty() ? 0 : 1);
        // A second round the same minute, as after a restart, sends nothing more.
        EXPECT_EQ(send_due(at(c.now)), 0);
        const auto after = summaries();
        std::vector<std::string> told;
        for (auto i = before; i < after.size(); ++i) {
            // The summarised day appears in the text after " for ", for example " for 2030-03-01".
            EXPECT_NE(after[i].second.find(" for " + c.day), std::string::npos) << after[i].second;
            // Nothing happened in these days: the clerk is told so rather than left guessing.
            EXPECT_NE(after[i].second.find("No documents were received or processed"),
                      std::string::npos)
                << after[i].second;
            told.push_back(after[i].first);
        }
        // Recipients are expected exactly in the order of notification_emails, and none when no
        // day is due.
        EXPECT_EQ(told, c.day.empty() ? std::vector<std::string>{} : c.emails);
    }
}

TEST_F(DailySummaryTest, EachUnitsDocumentsOfTheDayAreCounted) {
    configure("Europe/Ljubljana", true, {"racuni@demo.example"}, std::nullopt);
    const auto unit =
        server.api("POST", "business-units", token,
                   json{{"name", "Povzetek"}, {"ident", ""}, {"integration_type", "ESLOG"}});
    ASSERT_EQ(unit.status, 201) << unit.text;
    std::vector<std::string> ids;
    for (const char* text : {"Prvi", "Drugi"}) {
        const auto submitted = server.api(
            "POST", "v1/process-invoice", token,
            json{{"base64file", korvel::testing::base64(korvel::testing::text_pdf({text}))},
                 {"file_name", std::string(text) + ".pdf"},
                 {"business_unit_id", unit.body["aggregate_id"]}});
        ASSERT_EQ(submitted.status, 201) << submitted.text;
        ids.push_back(submitted.body["aggregate_id"]);
    }
    // Waiting until both documents are processed comes before the review and reject steps, so
    // neither is still in flight when the summary is counted.
    server.app().services().received_invoices->wait_until_processed();
    // Opening the first document with put_in_review and then rejecting it leaves 2 received and 1
    // rejected, the counts expected in the mail.
    ASSERT_EQ(
        server.api("GET", "received-invoices/" + ids[0] + "?put_in_review=true", token).status,
        200);
    ASSERT_EQ(
        server.api("POST", "received-invoices/" + ids[0] + "/reject", token, json::object()).status,
        204);

    // Tomorrow at seven in Ljubljana, today is the day summarised.
    korvel::TimeZone zone("Europe/Ljubljana");
    // day_of gives today in Ljubljana, and adding one day gives tomorrow; start_of that day plus 7
    // × 3,600,000 ms is 07:00 local, past the hour, so today is summarised.
    const std::chrono::year_month_day tomorrow{
        std::chrono::sys_days(zone.day_of(korvel::clock::now_ms())) + std::chrono::days(1)};
    ASSERT_EQ(send_due(zone.start_of(tomorrow) + 7 * 3'600'000LL), 1);
    const auto mailed = summaries();
    ASSERT_EQ(mailed.size(), 1u);
    EXPECT_NE(mailed[0].second.find(
                  "Povzetek: 2 received, 0 confirmed, 0 exported, 1 rejected, 0 failed extraction"),
              std::string::npos)
        << mailed[0].second;
}

} // namespace
