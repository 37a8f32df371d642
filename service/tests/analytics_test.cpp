/*
 * Checks the daily-usage and monthly-trends analytics endpoints end to end against one shared test
 * server. The suite setup files real PDF documents for the second demo tenant and then moves each
 * one to a chosen receipt instant through a test-only endpoint, so every expected count below
 * traces back to kDays or to the fourteen-month pattern. The tests only read that seeded state,
 * except the last one, which files into the first tenant and compares its figures before and
 * after. Days are counted in Europe/Ljubljana, which is why the fixed receipts sit around its
 * clock changes.
 */
#include "core/time_zone.h"
#include "documents/fixtures.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>

using korvel::TimeZone;
using korvel::testing::Answer;
using korvel::testing::TestServer;
using nlohmann::json;
namespace fixtures = korvel::testing;
using namespace std::chrono;

namespace {

// A day's or a month's figures as the answers write them.
struct Figures {
    std::string key;
    int documents;
    int pages;
};

// Builds the array the endpoints answer with, one object per row keyed by `key_name`, so one
// helper serves both day rows ("date") and unit rows ("business_unit_id"); empty `rows` give an
// empty array, as a period with no receipts must.
json figures(const std::vector<Figures>& rows, const char* key_name) {
    json list = json::array();
    for (const auto& row : rows) {
        list.push_back(
            {{key_name, row.key}, {"total_documents", row.documents}, {"total_pages", row.pages}});
    }
    return list;
}

// Formats a month as its first day, "YYYY-MM-01", the form each trends entry carries; the setup
// also cuts its first eight characters to build a mid-month instant.
std::string month_text(year_month month) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-01", static_cast<int>(month.year()),
                  unsigned(month.month()));
    return text;
}

// The second demo tenant has no documents of its own: every figure below is seeded here. Its
// units: "main" (from the demo file), "branch" (added) and "closed" (added, used, deleted).
class AnalyticsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new TestServer();
        tokens = server->id_tokens(
            {"operator", "tenant.admin", "bu.admin", "bu.user", "bu.readonly", "second.admin"});
        // The second tenant's id, kept for the cases that name it as tenant_id.
        tenant = server->api("GET", "tenant/me", tokens["second.admin"]).body["aggregate_id"];
        // Read before the two units are added, so the first listed unit is the one from the demo
        // file.
        units["main"] = server->api("GET", "business-units", tokens["second.admin"])
                            .body["results"][0]["aggregate_id"];
        units["branch"] = add_unit("Podružnica Maribor");
        units["closed"] = add_unit("Zaprta podružnica");
        // The fixed receipts come first; all three unit ids must already be in `units`, since
        // receive looks them up by name.
        for (const auto& c : kDays) {
            receive(c.unit, c.pages, c.at);
        }
        // Fourteen months up to the current one, each with a pattern of its own; every fourth
        // month (2, 6, 10 back) has nothing, so the line must show zeros there.
        TimeZone zone("Europe/Ljubljana");
        // Today's local date from epoch milliseconds; the trends test counts back from this same
        // month, so both must use the same zone.
        const year_month_day today = zone.day_of(
            duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
        current_month = today.year() / today.month();
        for (int back = 0; back < 14; ++back) {
            const year_month month = current_month - months{back};
            // Keeps "YYYY-MM-" and appends the 10th at noon UTC, which falls on the 10th in
            // Ljubljana under summer or winter time, so each receipt lands in its intended month.
            const std::string mid = month_text(month).substr(0, 8) + "10T12:00:00Z";
            // Worked pattern: back 0 gives main 1 page; back 1 gives main 2 pages plus branch 1,
            // so 2 documents and 3 pages; back 2 is skipped; back 5 gives main 3 pages plus branch
            // 1, so 2 documents and 4 pages.
            if (back % 4 == 2) {
                continue;
            }
            receive("main", back % 3 + 1, mid);
            if (back % 2 == 1) {
                receive("branch", 1, mid);
            }
        }
        // The closed unit is deleted only after its receipt was filed, so the tests can show that
        // its usage outlives it.
        server->api("DELETE", "business-units/" + units["closed"], tokens["second.admin"]);
        // Waits for received-invoice processing to finish, so no test reads figures while seeded
        // documents are still being handled.
        server->app().services().received_invoices->wait_until_processed();
    }
    static void TearDownTestSuite() { delete server; }

    // Returns the new unit's id, or an empty string when the answer carries none; a failed status
    // is reported but does not stop the setup.
    static std::string add_unit(const std::string& name) {
        const auto answer =
            server->api("POST", "business-units", tokens["second.admin"],
                        json{{"name", name}, {"ident", ""}, {"integration_type", "ESLOG"}});
        EXPECT_LT(answer.status, 300) << answer.text;
        return answer.body.value("aggregate_id", "");
    }

    // A real document of `pages` pages, received and then moved to instant `at` (UTC).
    static void receive(const std::string& unit, int pages, const std::string& at) {
        const auto answer = server->api(
            "POST", "v1/process-invoice", tokens["second.admin"],
            json{{"base64file",
                  fixtures::base64(fixtures::text_pdf(std::vector<std::string>(pages, "Page")))},
                 {"file_name", "usage.pdf"},
                 {"business_unit_id", units[unit]}});
        // ASSERT here only leaves receive, so the setup goes on with the remaining receipts after
        // a failure.
        ASSERT_EQ(answer.status, 201) << answer.text;
        // The test-only PUT rewrites the receipt time the analytics group by; 204 means the
        // document was moved.
        const auto moved =
            server->raw("PUT", "/__test__/usage/" + answer.body["aggregate_id"].get<std::string>(),
                        json{{"received_at", at}}.dump(), "application/json");
        ASSERT_EQ(moved.status, 204) << moved.text;
    }

    // A user name missing from `tokens` yields an empty token, because std::map::operator[]
    // inserts an empty string.
    static Answer daily(const std::string& user, const std::string& query) {
        return server->api("GET", "analytics/daily-usage?" + query, tokens[user]);
    }

    // One fixed receipt: a key of `units`, a page count and a UTC instant.
    struct Receipt {
        const char* unit;
        int pages;
        const char* at;
    };
    // Days around the clock changes of 2023 in Ljubljana (26 March, 29 October).
    static constexpr Receipt kDays[] = {
        {"main", 1, "2023-03-14T22:59:59Z"},   // 23:59:59 on the 14th (UTC+1)
        {"main", 2, "2023-03-14T23:30:00Z"},   // 00:30 on the 15th
        {"branch", 4, "2023-03-15T12:00:00Z"}, // noon on the 15th
        {"closed", 1, "2023-03-15T23:00:00Z"}, // midnight starting the 16th
        {"main", 1, "2023-07-14T22:30:00Z"},   // 00:30 on 15 July (UTC+2)
        {"main", 1, "2023-10-28T22:30:00Z"},   // 00:30 on the 29th, still summer time
        {"main", 2, "2023-10-29T22:30:00Z"},   // 23:30 on the 29th, winter time again
        {"branch", 1, "2023-10-29T23:00:00Z"}, // midnight starting the 30th
    };

    // Created in SetUpTestSuite and deleted in TearDownTestSuite; every test of the suite shares
    // it.
    static TestServer* server;
    static std::map<std::string, std::string> tokens;
    static std::map<std::string, std::string> units;
    static std::string tenant;
    // Set in the setup and reused by the trends test, so both count months back from the same one.
    static year_month current_month;
};
TestServer* AnalyticsTest::server = nullptr;
std::map<std::string, std::string> AnalyticsTest::tokens;
std::map<std::string, std::string> AnalyticsTest::units;
std::string AnalyticsTest::tenant;
year_month AnalyticsTest::current_month;

} // namespace

TEST_F(AnalyticsTest, DailyUsageCountsLocalDaysUnitsAndDeletedUnits) {
    // Only days with receipts appear in usage_data, so "one unit" lists just the 15th and the
    // empty day gives two empty arrays. In the 25-hour case 22:30 UTC is 00:30 on the 29th under
    // summer time and 23:30 on the 29th under winter time, so both main receipts count on the
    // 29th.
    const struct {
        const char* name;
        std::string query;
        std::vector<Figures> days;
        std::vector<Figures> units; // by business unit name in `units`, most pages first
    } cases[] = {
        {"around midnight in winter",
         "date_from=2023-03-14&date_to=2023-03-16",
         {{"2023-03-14", 1, 1}, {"2023-03-15", 2, 6}, {"2023-03-16", 1, 1}},
         {{"branch", 1, 4}, {"main", 2, 3}, {"closed", 1, 1}}},
        {"one unit",
         "date_from=2023-03-14&date_to=2023-03-16&business_unit_id=" + units["branch"],
         {{"2023-03-15", 1, 4}},
         {{"branch", 1, 4}}},
        {"one day",
         "date_from=2023-03-15&date_to=2023-03-15",
         {{"2023-03-15", 2, 6}},
         {{"branch", 1, 4}, {"main", 1, 2}}},
        {"00:30 in summer",
         "date_from=2023-07-15&date_to=2023-07-15",
         {{"2023-07-15", 1, 1}},
         {{"main", 1, 1}}},
        {"the day before has nothing", "date_from=2023-07-14&date_to=2023-07-14", {}, {}},
        {"the 25-hour day of the clock change",
         "date_from=2023-10-29&date_to=2023-10-30",
         {{"2023-10-29", 2, 3}, {"2023-10-30", 1, 1}},
         {{"main", 2, 3}, {"branch", 1, 1}}},
    };
    // Totals are the sums of the unit rows rather than written out: the first case gives 1+2+1 = 4
    // documents and 4+3+1 = 8 pages.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = daily("second.admin", c.query);
        ASSERT_EQ(answer.status, 200) << answer.text;
        std::vector<Figures> breakdown;
        int documents = 0;
        int pages = 0;
        for (const auto& unit : c.units) {
            // The answer keys the breakdown by id, so each unit name is swapped for its id.
            breakdown.push_back({units[unit.key], unit.documents, unit.pages});
            documents += unit.documents;
            pages += unit.pages;
        }
        // Compared as a whole, so the order of the days and of the units, most pages first, must
        // match as well.
        EXPECT_EQ(answer.body,
                  (json{{"usage_data", figures(c.days, "date")},
                        {"business_unit_breakdown", figures(breakdown, "business_unit_id")},
                        {"total_documents", documents},
                        {"total_pages", pages}}));
    }
}

TEST_F(AnalyticsTest, DeletedUnitIsGoneFromTheListButItsUsageStays) {
    const auto listed = server->api("GET", "business-units", tokens["second.admin"]).body;
    // Each listed unit is checked, so the closed one may not appear under any position.
    for (const auto& unit : listed["results"]) {
        EXPECT_NE(unit["aggregate_id"], units["closed"]);
    }
    // The 16th holds only the closed unit's receipt at local midnight, so its breakdown must still
    // list that unit.
    const auto answer = daily("second.admin", "date_from=2023-03-16&date_to=2023-03-16");
    EXPECT_EQ(answer.body["business_unit_breakdown"],
              figures({{units["closed"], 1, 1}}, "business_unit_id"));
}

TEST_F(AnalyticsTest, TrendsHaveEveryMonthOldestFirstWithZerosForEmptyMonths) {
    // Counts below, equal to and above the 14 seeded months; with 36 the months beyond 14 back are
    // not checked here.
    for (const int count : {12, 1, 36}) {
        SCOPED_TRACE(count);
        const auto answer = server->api("GET", "analytics/trends?months=" + std::to_string(count),
                                        tokens["second.admin"]);
        ASSERT_EQ(answer.status, 200) << answer.text;
        // The list always has `count` entries, empty months included.
        ASSERT_EQ(answer.body["trends"].size(), static_cast<std::size_t>(count));
        // The seeded months are the last 14; the fixed days of 2023 are further back.
        for (int back = 0; back < std::min(count, 14); ++back) {
            // Oldest first, so the current month is the last entry and the month `back` months
            // back sits at count-1-back.
            const json& entry = answer.body["trends"][count - 1 - back];
            const bool empty = back % 4 == 2;
            const int documents = empty ? 0 : 1 + back % 2;
            // Main's back%3+1 pages plus one branch page on odd months: back 3 gives 0+1+1 = 2
            // pages over 2 documents.
            const int pages = empty ? 0 : back % 3 + 1 + back % 2;
            EXPECT_EQ(entry, (json{{"month", month_text(current_month - months{back})},
                                   {"total_documents", documents},
                                   {"total_pages", pages}}))
                << back << " months back";
        }
    }
}

TEST_F(AnalyticsTest, EachTenantSeesItsOwnAndOnlyTheOperatorMayAskForAnother) {
    const std::string period = "date_from=2023-03-14&date_to=2023-03-16";
    // The first tenant has no receipts on these days, so 0 shows the second tenant's seeded
    // documents do not leak into it.
    EXPECT_EQ(daily("tenant.admin", period).body["total_documents"], 0);
    EXPECT_EQ(daily("operator", period).body["total_documents"], 0); // the operator's own tenant
    EXPECT_EQ(daily("operator", period).status, 200);

    // The second tenant's own trends, which every successful case below must match exactly.
    const auto own = server->api("GET", "analytics/trends?months=12", tokens["second.admin"]);
    const struct {
        const char* user;
        std::string query;
        int status;
    } cases[] = {
        {"operator", "analytics/trends?months=12&tenant_id=" + tenant, 200},
        {"second.admin", "analytics/trends?months=12&tenant_id=" + tenant, 200},
        {"tenant.admin", "analytics/trends?months=12&tenant_id=" + tenant, 403},
        {"operator", "analytics/trends?months=12&tenant_id=0000-no-such-tenant", 404},
        {"bu.admin", "analytics/trends?months=12", 403},
        {"bu.user", "analytics/daily-usage?" + period, 403},
        {"bu.readonly", "analytics/daily-usage?" + period, 403},
        {"", "analytics/daily-usage?" + period, 401},
        {"", "analytics/trends?months=12", 401},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.query);
        // The empty user yields an empty token, so the last two cases send no credentials and
        // expect 401.
        const auto answer = server->api("GET", c.query, tokens[c.user]);
        EXPECT_EQ(answer.status, c.status) << answer.text;
        // A 200 for tenant_id must return the second tenant's figures unchanged, whoever asks.
        if (c.status == 200) {
            EXPECT_EQ(answer.body, own.body);
        }
    }
}

TEST_F(AnalyticsTest, BadInputIsRefusedWithTheFieldToBlame) {
    // A unit of the first tenant, which the second tenant's administrator may not name.
    const std::string other_tenant_unit =
        server->api("GET", "business-units", tokens["tenant.admin"])
            .body["results"][0]["aggregate_id"];
    // Each query is wrong in one field: a reversed range blames date_from; a missing or malformed
    // date blames itself; 2023-01-01 to 2024-01-02 spans 367 days and blames date_to, while the
    // 366 days of 2024 below pass; a foreign, deleted or malformed unit blames business_unit_id;
    // months outside 1..36 or not a number blame months.
    const struct {
        std::string query;
        const char* field;
    } cases[] = {
        {"analytics/daily-usage?date_from=2023-03-16&date_to=2023-03-14", "date_from"},
        {"analytics/daily-usage?date_from=2023-3-1&date_to=2023-03-14", "date_from"},
        {"analytics/daily-usage?date_from=2023-02-29&date_to=2023-03-14", "date_from"},
        {"analytics/daily-usage?date_from=2023-03-01&date_to=yesterday", "date_to"},
        {"analytics/daily-usage?date_from=2023-03-01", "date_to"},
        {"analytics/daily-usage?date_to=2023-03-01", "date_from"},
        {"analytics/daily-usage?date_from=2023-01-01&date_to=2024-01-02", "date_to"}, // 367 days
        {"analytics/daily-usage?date_from=2023-03-01&date_to=2023-03-14&business_unit_id=" +
             other_tenant_unit,
         "business_unit_id"},
        {"analytics/daily-usage?date_from=2023-03-01&date_to=2023-03-14&business_unit_id=" +
             units["closed"],
         "business_unit_id"},
        {"analytics/"
         "daily-usage?date_from=2023-03-01&date_to=2023-03-14&business_unit_id=%27%20OR%201",
         "business_unit_id"},
        {"analytics/trends?months=0", "months"},
        {"analytics/trends?months=37", "months"},
        {"analytics/trends?months=-1", "months"},
        {"analytics/trends?months=twelve", "months"},
        {"analytics/trends?months=12&tenant_id=../x", "tenant_id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto answer = server->api("GET", c.query, tokens["second.admin"]);
        // Every refusal must carry the same shape: status 400, code VALIDATION_ERROR, the field in
        // details and a non-empty message.
        EXPECT_EQ(answer.status, 400) << answer.text;
        EXPECT_EQ(answer.body.value("code", ""), "VALIDATION_ERROR");
        EXPECT_EQ(answer.body["details"].value("field", ""), c.field);
        EXPECT_FALSE(answer.body.value("message", "").empty());
    }
    // The longest period allowed: all of a leap year.
    EXPECT_EQ(daily("second.admin", "date_from=2024-01-01&date_to=2024-12-31").status, 200);
}

TEST_F(AnalyticsTest, ReceivedDocumentsCountTodayAndBatchPartsCountTheirOwnPages) {
    TimeZone zone("Europe/Ljubljana");
    // Receipts that were not moved count on the local day they arrive, so today is taken in
    // Ljubljana and written as YYYY-MM-DD.
    const year_month_day today =
        zone.day_of(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(today.year()),
                  unsigned(today.month()), unsigned(today.day()));
    // Filing into the first tenant leaves the second tenant's seeded figures unchanged for the
    // other tests.
    const std::string unit = server->api("GET", "business-units", tokens["tenant.admin"])
                                 .body["results"][0]["aggregate_id"];
    // Today's totals for that unit; comparing before with after cancels whatever it already held.
    const auto usage_today = [&] {
        const auto body =
            daily("tenant.admin", std::string("date_from=") + date + "&date_to=" + date +
                                      "&business_unit_id=" + unit)
                .body;
        return std::pair<int, int>(body["total_documents"], body["total_pages"]);
    };
    const auto before = usage_today();

    // Three pages of two invoices: the engine cuts where the invoice number changes.
    const std::string batch =
        fixtures::text_pdf({"RACUN st. 1001", "RACUN st. 1001", "RACUN st. 1002"});
    // The batch endpoint takes the file under "file", not "base64file" as the single-document
    // endpoint does.
    const auto answer = server->api("POST", "v1/batch/process-document", tokens["tenant.admin"],
                                    json{{"file", fixtures::base64(batch)},
                                         {"file_name", "usage-batch.pdf"},
                                         {"business_unit_id", unit}});
    ASSERT_EQ(answer.status, 201) << answer.text;
    const auto single = server->api("POST", "v1/process-invoice", tokens["tenant.admin"],
                                    json{{"base64file", fixtures::base64(fixtures::multipage_tiff(
                                                            {{200, 300}, {200, 300}}, 200))},
                                         {"file_name", "fax.tiff"},
                                         {"business_unit_id", unit}});
    ASSERT_EQ(single.status, 201) << single.text;
    server->app().services().received_invoices->wait_until_processed();

    // Found by the batch's file name; two parts confirm the split before the counts are compared.
    const auto parts = server
                           ->api("GET", "received-invoices?limit=100&file_name=usage-batch.pdf",
                                 tokens["tenant.admin"])
                           .body["results"];
    ASSERT_EQ(parts.size(), 2u);
    const auto after = usage_today();
    EXPECT_EQ(after.first - before.first, 3);   // two parts of the batch and the fax
    EXPECT_EQ(after.second - before.second, 5); // 2 + 1 pages of the batch, 2 of the fax
}
