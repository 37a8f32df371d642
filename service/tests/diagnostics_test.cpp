/*
 * Exercises the service's diagnostics endpoints end to end through one shared TestServer: client
 * log uploads, operator reads of a tenant's logs filtered by machine, crash envelopes,
 * cross-origin preflight, recording of application headers and the release update feed. The server
 * is created once for the suite and every test talks to it over HTTP, so data stored by one test
 * stays visible to the tests that run after it. Tests read back what was stored through the
 * server's /__test__ routes rather than through internal objects.
 */
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using korvel::testing::TestServer;
using nlohmann::json;

namespace {

class DiagnosticsTest : public ::testing::Test {
protected:
    // The server is built once before the first test and deleted after the last; the static
    // pointer makes every TEST_F share the same instance and its stored rows.
    static void SetUpTestSuite() { server = new TestServer(); }
    static void TearDownTestSuite() { delete server; }
    static TestServer* server;
};
TestServer* DiagnosticsTest::server = nullptr;

TEST_F(DiagnosticsTest, LogUploadIsStoredWithTheCaller) {
    const std::string token = server->id_token("bu.user");
    const json batch = {{"messages", {{{"level", 50}, {"msg", "Init error"}}}},
                        {"session_metadata", {{"user_id", "u"}, {"platform", "web"}}}};
    // A valid batch is accepted with 204; the same batch without a token gets 401, and a body
    // whose messages is a string instead of an array gets 400.
    EXPECT_EQ(server->api("POST", "logs", token, batch).status, 204);
    EXPECT_EQ(server->api("POST", "logs", "", batch).status, 401);
    EXPECT_EQ(server->api("POST", "logs", token, json{{"messages", "text"}}).status, 400);
    // Only the accepted upload may be stored, so the two refused requests must leave no row; the
    // count of one also holds only while no earlier test of this suite has uploaded logs.
    const auto stored = server->raw("GET", "/__test__/logs", "", "").body["results"];
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["body"], batch);
    // The row keeps the batch exactly as sent and records a non-null user id for the caller.
    EXPECT_FALSE(stored[0]["user_id"].is_null());
}

TEST_F(DiagnosticsTest, OperatorsReadATenantsLogsByMachine) {
    const std::string user = server->id_token("bu.user");
    const std::string operator_token = server->id_token("operator");
    // Builds a one-message batch tagged with a machine id in session_metadata, which the server
    // must copy into the row's own machine_id field.
    const auto batch = [](const std::string& machine, const std::string& message) {
        return json{{"messages", {{{"level", "ERROR"}, {"message", message}}}},
                    {"session_metadata", {{"machine_id", machine}, {"platform", "windows"}}}};
    };
    ASSERT_EQ(server->api("POST", "logs", user, batch("machine-a", "first")).status, 204);
    ASSERT_EQ(server->api("POST", "logs", user, batch("machine-b", "second")).status, 204);
    const std::string tenant = server->api("GET", "tenant/me", user).body["aggregate_id"];
    // Index 1 of the operator's tenant list is taken as another tenant; the assertion below guards
    // that it really differs from the user's tenant.
    const std::string other =
        server->api("GET", "tenant", operator_token).body["results"][1]["aggregate_id"];
    ASSERT_NE(tenant, other);

    struct Case {
        std::string token;
        std::string path;
        std::string override_tenant;
        int status;
        std::vector<std::string> messages;
    };
    // Operators choose the tenant through X-Override-Tenant-Id and get rows newest first, so the
    // two uploads read as second, first. An unknown machine or a tenant without uploads gives an
    // empty list with 200, while a plain user and a tenant admin are refused with 403.
    for (const auto& c : std::vector<Case>{
             {operator_token, "logs", tenant, 200, {"second", "first"}},
             {operator_token, "logs?machine_id=machine-a", tenant, 200, {"first"}},
             {operator_token, "logs?machine_id=unknown", tenant, 200, {}},
             {operator_token, "logs", other, 200, {}},
             {user, "logs", "", 403, {}},
             {server->id_token("tenant.admin"), "logs", "", 403, {}},
         }) {
        httplib::Headers headers;
        // The header is sent only when a case names a tenant, so the 403 cases test the role check
        // rather than a missing override.
        if (!c.override_tenant.empty()) {
            headers.emplace("X-Override-Tenant-Id", c.override_tenant);
        }
        const auto answer = server->api("GET", c.path, c.token, std::nullopt, headers);
        ASSERT_EQ(answer.status, c.status) << c.path;
        // Refused requests carry no results to inspect.
        if (c.status != 200) {
            continue;
        }
        std::vector<std::string> messages;
        for (const auto& log : answer.body["results"]) {
            EXPECT_EQ(log["tenant_id"], tenant);
            // Batches of the other tests of this server came from no machine.
            if (log["machine_id"].is_null()) {
                continue;
            }
            // The row's machine_id must mirror the id sent in session_metadata.
            EXPECT_EQ(log["machine_id"], log["session_metadata"]["machine_id"]);
            messages.push_back(log["messages"][0]["message"]);
        }
        EXPECT_EQ(messages, c.messages) << c.path << " " << c.override_tenant;
    }
}

TEST_F(DiagnosticsTest, CrashEnvelopesAreStoredPerEvent) {
    const std::string event =
        R"({"event_id":"9ec79c33ec9942ab8353589fcb2e04dc","level":"error","message":"boom"})";
    // A newline-separated envelope: a header line with the event id, an item header whose length
    // is the exact byte size of the event JSON, the event, then a session item. Only the event may
    // become a stored report.
    const std::string envelope =
        R"({"event_id":"9ec79c33ec9942ab8353589fcb2e04dc","sent_at":"2025-01-01T00:00:00Z"})"
        "\n"
        R"({"type":"event","length":)" +
        std::to_string(event.size()) + "}\n" + event +
        "\n"
        R"({"type":"session"})"
        "\n"
        R"({"status":"ok"})"
        "\n";
    const std::string path =
        "/crash-reports/api/1/envelope/?sentry_key=k0rve1loca1pub1ickey&sentry_version=7";
    // The key travels as a query parameter; a wrong key gives 401 and a body that is not an
    // envelope gives 400, and neither may add to the one stored report.
    EXPECT_EQ(server->raw("POST", path, envelope, "text/plain;charset=UTF-8").status, 200);
    EXPECT_EQ(
        server
            ->raw("POST", "/crash-reports/api/1/envelope/?sentry_key=wrong", envelope, "text/plain")
            .status,
        401);
    EXPECT_EQ(server->raw("POST", path, "not an envelope", "text/plain").status, 400);
    const auto stored = server->raw("GET", "/__test__/crash-reports", "", "").body["results"];
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["event"]["message"], "boom");
}

TEST_F(DiagnosticsTest, CrossOriginOnlyForTheTwoClientOrigins) {
    // Preflight from the app scheme origin and from the local web origin succeeds with 204 and
    // echoes that exact origin back.
    for (const std::string origin : {"korvel://app", "http://127.0.0.1:8080"}) {
        const auto answer = server->raw("OPTIONS", "/api/tenant/me", "", "", {{"Origin", origin}});
        EXPECT_EQ(answer.status, 204);
        EXPECT_EQ(answer.headers.find("Access-Control-Allow-Origin")->second, origin);
    }
    // Any other origin is answered 403 with no Allow-Origin header at all.
    const auto foreign =
        server->raw("OPTIONS", "/api/tenant/me", "", "", {{"Origin", "http://evil.example"}});
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.headers.count("Access-Control-Allow-Origin"), 0u);
}

TEST_F(DiagnosticsTest, ApplicationHeadersAreRecorded) {
    const std::string token = server->id_token("operator");
    const std::string other =
        server->api("GET", "tenant", token).body["results"][1]["aggregate_id"];
    // Clearing the request log first makes the single request below the only one recorded.
    server->raw("DELETE", "/__test__/requests", "", "");
    server->api("GET", "business-units", token, std::nullopt,
                {{"X-Application-Version", "1.9.4"},
                 {"X-Application-Platform", "web"},
                 {"X-Machine-ID", "m-1"},
                 {"X-Override-Tenant-Id", other}});
    const auto recorded = server->raw("GET", "/__test__/requests", "", "").body["results"];
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]["X-Application-Version"], "1.9.4");
    EXPECT_EQ(recorded[0]["X-Override-Tenant-Id"], other);
    // The authorization header is recorded as true, not as the token value.
    EXPECT_EQ(recorded[0]["authorization"], true);
}

TEST_F(DiagnosticsTest, UpdateFeedServesTheReleasesFolder) {
    // The test server serves releases from this folder, so the file written here appears at
    // /download/releases/latest.json.
    std::filesystem::create_directories("/tmp/korvel-test-releases");
    std::ofstream("/tmp/korvel-test-releases/latest.json") << R"({"version":"2.0.0"})";
    const auto feed = server->raw("GET", "/download/releases/latest.json", "", "");
    EXPECT_EQ(feed.status, 200);
    EXPECT_EQ(feed.body["version"], "2.0.0");
    // A path that climbs out of the releases folder with .. is answered 404, so files beside that
    // folder cannot be fetched.
    EXPECT_EQ(server->raw("GET", "/download/releases/../korvel.sqlite", "", "").status, 404);
}

} // namespace
