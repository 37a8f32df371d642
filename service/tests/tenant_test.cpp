/*
 * Drives the tenant endpoints through an in-process TestServer, checking monthly billing, who may
 * read billing, the finish-oppis-integration call, version-checked renames, deletion and
 * deactivation. One server and the ID tokens of four demo users are built once for the whole
 * suite, along with the second tenant's id and its first business unit, and every test reaches
 * them through static members. Documents are sent with the received helper and sometimes backdated
 * straight in the database, which is also queried directly to prove rows vanished or stayed.
 * Because the server is shared, what one test leaves behind, such as a renamed tenant or received
 * documents, is visible to the tests after it.
 */
#include "documents/fixtures.h"
#include "support/test_server.h"

#include "store/database.h"

#include <gtest/gtest.h>

#include <cmath>

using korvel::testing::Answer;
using korvel::testing::TestServer;
using nlohmann::json;

namespace fixtures = korvel::testing;

namespace {

// Tenant calls beyond the records: billing, the OpPIS connection, writes from stale copies and
// deleting a whole organisation.
class TenantTest : public ::testing::Test {
protected:
    // Runs once before the first test. second_unit is the first entry of the second tenant's
    // business-units list, so the suite expects that tenant to start with at least one unit.
    static void SetUpTestSuite() {
        server = new TestServer();
        for (const char* user : {"operator", "tenant.admin", "bu.user", "second.admin"}) {
            tokens[user] = server->id_token(user);
        }
        second_tenant =
            server->api("GET", "tenant/me", tokens["second.admin"]).body["aggregate_id"];
        second_unit = server->api("GET", "business-units", tokens["second.admin"])
                          .body["results"][0]["aggregate_id"];
    }
    // Deletes the shared server once, after the last test of the suite.
    static void TearDownTestSuite() { delete server; }
    static TestServer* server;
    // Keyed by demo user name; tokens[...] with any other name would insert and return an empty
    // string, so only the four names loaded above should be used.
    static std::map<std::string, std::string> tokens;
    static std::string second_tenant;
    static std::string second_unit;

    // A document of the second tenant with `pages` pages, received at `created_at`.
    static void received(int pages, const std::string& created_at) {
        // Each element of the vector becomes one page, so pages=3 yields a three-page PDF, which
        // the billing test counts as three billed pages.
        const auto answer = server->api(
            "POST", "v1/process-invoice", tokens["second.admin"],
            json{{"base64file", fixtures::base64(fixtures::text_pdf(std::vector<std::string>(
                                    static_cast<std::size_t>(pages), "Racun")))},
                 {"file_name", "racun.pdf"},
                 {"business_unit_id", second_unit}});
        // ASSERT inside a void helper returns only from the helper, so the calling test keeps
        // running after a failed upload.
        ASSERT_EQ(answer.status, 201) << answer.text;
        const std::string id = answer.body["aggregate_id"];
        // Processing is awaited before backdating, so created_at is rewritten on the finished row
        // and the billing queries read the backdated time.
        server->app().services().received_invoices->wait_until_processed();
        // An empty created_at keeps the time the server stored, which is how a document lands in
        // the current, still unbilled month.
        if (!created_at.empty()) {
            server->app().services().context.db.write([&](korvel::store::Connection& c) {
                c.execute("UPDATE received_invoices SET created_at = ? WHERE aggregate_id = ?",
                          created_at, id);
            });
        }
    }
};
TestServer* TenantTest::server = nullptr;
std::map<std::string, std::string> TenantTest::tokens;
std::string TenantTest::second_tenant;
std::string TenantTest::second_unit;

TEST_F(TenantTest, BillingFollowsTheTenantsPages) {
    // Prices of the settings file: 0.08 EUR a page billed, 0.0125 USD a page to process.
    // Months are the tenant's (Ljubljana), as its usage counts them: the last two documents
    // arrived a second apart, on either side of its midnight into April.
    received(3, "2025-01-10T09:00:00.000Z");
    // Traced: January has 3 pages × 0.08 = 0.24; 21:59:59Z on 31 March is one second before the
    // tenant's midnight, so this page stays in March at 0.08, while 22:00:00Z opens April and its
    // 4 pages give 0.32.
    received(1, "2025-03-31T21:59:59.000Z");
    received(4, "2025-03-31T22:00:00.000Z");
    received(2, ""); // today: processed, but its month is not billed yet

    const auto invoices =
        server->api("GET", "billing/invoices?tenant_id=" + second_tenant, tokens["operator"]);
    ASSERT_EQ(invoices.status, 200) << invoices.text;
    // Exactly three invoices: February had no documents and gets none, and the current month is
    // still open. Results come newest first, hence April at index 0.
    ASSERT_EQ(invoices.body["results"].size(), 3u);
    const json& april = invoices.body["results"][0];
    const json& march = invoices.body["results"][1];
    const json& january = invoices.body["results"][2];
    // Each is billed at the tenant's first midnight of the following month.
    EXPECT_EQ(april["created_at"], "2025-04-30T22:00:00.000Z");
    EXPECT_DOUBLE_EQ(april["total"].get<double>(), 0.32);
    // January's invoice is stamped 23:00Z and March's 22:00Z because the tenant's offset from UTC
    // is one hour in winter and two after the clocks change.
    EXPECT_EQ(march["created_at"], "2025-03-31T22:00:00.000Z");
    EXPECT_DOUBLE_EQ(march["total"].get<double>(), 0.08);
    EXPECT_EQ(january["created_at"], "2025-01-31T23:00:00.000Z");
    EXPECT_DOUBLE_EQ(january["total"].get<double>(), 0.24);
    // Each month gets its own pantheon_id, and the identical second listing below shows that
    // reading again neither re-bills nor renumbers anything.
    EXPECT_NE(march["pantheon_id"], january["pantheon_id"]);
    EXPECT_NE(march["pantheon_id"], april["pantheon_id"]);
    EXPECT_EQ(
        server->api("GET", "billing/invoices?tenant_id=" + second_tenant, tokens["operator"]).body,
        invoices.body);

    const auto costs = server->api("GET", "billing/processing-costs?tenant_id=" + second_tenant,
                                   tokens["operator"]);
    ASSERT_EQ(costs.status, 200) << costs.text;
    // All ten pages count toward processing (3+1+4+2); only today's two fall in the last 30 days,
    // since the three backdated documents lie outside that window.
    EXPECT_EQ(costs.body["total_number_of_processed_pages_all_time"], 10);
    EXPECT_EQ(costs.body["total_number_of_processed_pages_last_30_days"], 2);
    // 10 × 0.0125 = 0.125 and 2 × 0.0125 = 0.025; EXPECT_NEAR absorbs floating-point rounding in
    // the summed prices.
    EXPECT_NEAR(costs.body["total_processing_cost_all_time"].get<double>(), 0.125, 1e-9);
    EXPECT_NEAR(costs.body["total_processing_cost_last_30_days"].get<double>(), 0.025, 1e-9);
}

TEST_F(TenantTest, BillingIsTheOperatorsAlone) {
    struct Case {
        const char* what;
        std::string user;
        std::string query;
        int status;
    };
    const std::string own =
        server->api("GET", "tenant/me", tokens["tenant.admin"]).body["aggregate_id"];
    // The expected statuses show the order of checks: no token gives 401, a tenant administrator
    // gets 403 even for its own tenant, then a missing tenant_id gives 400 and an id that matches
    // no tenant gives 404.
    for (const Case& c : std::vector<Case>{
             {"operator, any tenant", "operator", "?tenant_id=" + own, 200},
             {"tenant administrator, own tenant", "tenant.admin", "?tenant_id=" + own, 403},
             {"no token", "", "?tenant_id=" + own, 401},
             {"no tenant named", "operator", "", 400},
             {"unknown tenant", "operator", "?tenant_id=00000000-0000-4000-8000-000000000000", 404},
         }) {
        // Both billing endpoints must answer every case alike, so their access rules cannot drift
        // apart.
        for (const char* path : {"billing/invoices", "billing/processing-costs"}) {
            // An empty user name sends no token at all instead of looking up tokens[""].
            const auto answer =
                server->api("GET", path + c.query, c.user.empty() ? "" : tokens[c.user]);
            EXPECT_EQ(answer.status, c.status) << c.what << " " << path << " " << answer.text;
        }
    }
}

TEST_F(TenantTest, OppisKnowsOnlyItsUsers) {
    // Succeeds for tenant.admin, whose user the integration knows, but is a client error for
    // second.admin; a BU user is refused by role with 403 before any lookup matters.
    const auto known =
        server->api("PUT", "tenant/finish-oppis-integration", tokens["tenant.admin"]);
    EXPECT_EQ(known.status, 204) << known.text;

    const auto unknown =
        server->api("PUT", "tenant/finish-oppis-integration", tokens["second.admin"]);
    EXPECT_EQ(unknown.status, 400);
    // The error carries a top-level code and a nested error.status that repeats the HTTP status,
    // and both are checked.
    EXPECT_EQ(unknown.body["code"], "OPPIS_USER_NOT_FOUND");
    EXPECT_EQ(unknown.body["error"]["status"], 400);

    EXPECT_EQ(server->api("PUT", "tenant/finish-oppis-integration", tokens["bu.user"]).status, 403);
}

TEST_F(TenantTest, AStaleCopyNeverWritesOverANewerRecord) {
    const json read = server->api("GET", "tenant/" + second_tenant, tokens["operator"]).body;
    // Both writes carry the updated_at read at the start; the first succeeds and moves the stored
    // version on, so the second one's version no longer matches.
    const auto first =
        server->api("PATCH", "tenant?tenant_id=" + second_tenant, tokens["operator"],
                    json{{"name", "Druga firma – prva"}, {"updated_at", read["updated_at"]}});
    ASSERT_EQ(first.status, 200) << first.text;

    const auto stale =
        server->api("PATCH", "tenant?tenant_id=" + second_tenant, tokens["operator"],
                    json{{"name", "Druga firma – stara"}, {"updated_at", read["updated_at"]}});
    // 409 with TENANT_CHANGED, and the name read back below shows the stale write changed nothing.
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.body["code"], "TENANT_CHANGED");
    EXPECT_EQ(server->api("GET", "tenant/" + second_tenant, tokens["operator"]).body["name"],
              "Druga firma – prva");

    // Without a version the caller means to write whatever is there (the wizard, the own tab).
    EXPECT_EQ(server
                  ->api("PATCH", "tenant?tenant_id=" + second_tenant, tokens["operator"],
                        json{{"name", "Druga firma d.o.o."}})
                  .status,
              200);
}

TEST_F(TenantTest, DeletingATenantTakesEverythingOfItAndStaysDeleted) {
    // Sign-up with a new VAT id yields a fresh tenant and owner, so deleting it leaves the suite's
    // shared tenants alone.
    const auto signed_up = server->api("POST", "users/sign-up", "",
                                       json{{"vat_id", "SI87654326"},
                                            {"email", "owner@izbrisana.example"},
                                            {"password", "Owner!Pass123"},
                                            {"locale", "sl"}});
    ASSERT_EQ(signed_up.status, 201) << signed_up.text;
    // The account must be confirmed with the mailed code before it can sign in.
    ASSERT_EQ(server
                  ->api("POST", "users/confirm-sign-up", "",
                        json{{"username", signed_up.body["aggregate_id"]},
                             {"confirmation_code",
                              server->mailed_code("owner@izbrisana.example", "confirm_sign_up")}})
                  .status,
              204);
    const std::string owner = server->sign_in("owner@izbrisana.example",
                                              "Owner!Pass123")["AuthenticationResult"]["IdToken"];
    const json tenant = server->api("GET", "tenant/me", owner).body;
    EXPECT_EQ(tenant["setup_completed"], false);
    const std::string id = tenant["aggregate_id"];
    // A business unit gives the tenant a row outside the user table, so the counts below check
    // that deletion reaches more than users.
    const auto unit = server->api(
        "POST", "business-units", owner,
        json{{"name", "Prva"},
             {"ident", ""},
             {"vat_id", "SI87654326"},
             {"integration_type", "ESLOG"},
             {"extract_line_items", false},
             {"notification_configuration", nullptr},
             {"integration_configuration",
              {{"import_configuration", nullptr},
               {"export_configuration",
                {{"name", "ApiExportConfigurationDto"}, {"export_eslog_envelope", false}}},
               {"processing_configuration",
                {{"name", "ProcessingConfigurationDto"},
                 {"processing_flow", "REVIEW_REQUIRED"}}}}}});
    ASSERT_EQ(unit.status, 201) << unit.text;

    // The test switches the tenant off before deleting it.
    ASSERT_EQ(
        server
            ->api("PATCH", "tenant/" + id + "/status", tokens["operator"], json{{"active", false}})
            .status,
        204);
    ASSERT_EQ(server->api("DELETE", "tenant/" + id, tokens["operator"]).status, 204);

    // Counts rows still holding the deleted tenant's id; the table name is spliced into the SQL
    // and the id bound as a parameter.
    const auto count = [&](const char* table) {
        return server->app().services().context.db.read([&](korvel::store::Connection& c) {
            auto row = c.query(
                (std::string("SELECT COUNT(*) FROM ") + table + " WHERE tenant_id = ?").c_str(),
                id);
            row.step();
            return row.integer(0);
        });
    };
    for (const char* table : {"users", "business_units", "received_invoices"}) {
        EXPECT_EQ(count(table), 0) << table;
    }
    // A client that still shows the tenant cannot bring it back.
    struct Case {
        const char* method;
        std::string path;
        std::optional<json> body;
    };
    // Every write on the deleted id, including a second delete, must answer 404, so none of them
    // re-creates or reactivates it.
    for (const Case& c : std::vector<Case>{
             {"PATCH", "tenant?tenant_id=" + id, json{{"name", "Back again"}}},
             {"PATCH", "tenant/" + id + "/status", json{{"active", true}}},
             {"PATCH", "tenant/" + id + "/profile",
              json{{"profile", {{"company_name", "Back"}, {"country", "SI"}}}}},
             {"DELETE", "tenant/" + id, std::nullopt},
         }) {
        EXPECT_EQ(server->api(c.method, c.path, tokens["operator"], c.body).status, 404)
            << c.method << " " << c.path;
    }
    // The owner's token, issued before deletion, is refused with 401 afterwards.
    EXPECT_EQ(server->api("GET", "tenant/me", owner).status, 401);
}

TEST_F(TenantTest, ADeactivatedTenantIsLockedOutWithItsDataKeptUntilSwitchedOnAgain) {
    // value falls back to an empty string when the response has no value field, which the ASSERT
    // below turns into a stop.
    const std::string key = server
                                ->api("POST", "api-keys", tokens["second.admin"],
                                      json{{"name", "ERP Druga"},
                                           {"role", "BU_USER"},
                                           {"business_unit_id", second_unit},
                                           {"authorized_business_unit_ids", {second_unit}}})
                                .body.value("value", "");
    ASSERT_FALSE(key.empty());
    received(1, "");
    const auto documents = [&] {
        return server->app().services().context.db.read([&](korvel::store::Connection& c) {
            auto row = c.query("SELECT COUNT(*) FROM received_invoices WHERE tenant_id = ?",
                               second_tenant);
            row.step();
            return row.integer(0);
        });
    };
    // The count is taken here rather than fixed, since earlier tests in the suite may already have
    // added documents to this tenant.
    const auto kept = documents();
    // ASSERT inside a lambda returning void ends only the lambda, so a failed status change is
    // reported but does not stop the test.
    const auto set_active = [&](bool active) {
        ASSERT_EQ(server
                      ->api("PATCH", "tenant/" + second_tenant + "/status", tokens["operator"],
                            json{{"active", active}})
                      .status,
                  204);
    };
    const json submission = {
        {"base64file", fixtures::base64(fixtures::text_pdf({"Racun po izklopu"}))},
        {"file_name", "po-izklopu.pdf"},
        {"business_unit_id", second_unit}};
    // What the tenant's own users and programs do every day, by token and by key.
    const auto calls = [&](const std::string& token) {
        return std::vector<int>{
            server->api("GET", "business-units", token).status,
            server->api("GET", "received-invoices?business_unit_id=" + second_unit, token).status,
            server->api("GET", "business-units", "", std::nullopt, {{"X-Api-Key", key}}).status,
            server->api("POST", "v1/process-invoice", "", submission, {{"X-Api-Key", key}}).status,
        };
    };

    set_active(false);
    // Tokens issued while the tenant was active are refused once it is off, on every call.
    EXPECT_EQ(calls(tokens["second.admin"]), (std::vector<int>{401, 401, 401, 401}));
    // A fresh sign-in reads only that its organisation is disabled, which the client shows.
    const std::string fresh = server->id_token("second.admin");
    const auto me = server->api("GET", "tenant/me", fresh);
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.body["active"], false);
    EXPECT_EQ(calls(fresh), (std::vector<int>{401, 401, 401, 401}));
    // The operator still manages it, and nothing of it was deleted.
    EXPECT_EQ(server
                  ->api("GET", "business-units", tokens["operator"], std::nullopt,
                        {{"X-Override-Tenant-Id", second_tenant}})
                  .status,
              200);
    EXPECT_EQ(documents(), kept);

    set_active(true);
    // Switching back on restores all four calls, the upload answering 201.
    EXPECT_EQ(calls(tokens["second.admin"]), (std::vector<int>{200, 200, 200, 201}));
    // The count grows only once the upload is processed, so the test waits before comparing.
    server->app().services().received_invoices->wait_until_processed();
    EXPECT_EQ(documents(), kept + 1);
}

} // namespace
