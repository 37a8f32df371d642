/*
 * Exercises API keys end to end: creating, listing, editing, switching off and deleting them as a
 * tenant administrator, then calling the API with the key in an X-Api-Key header instead of a
 * bearer token. The suite shares one test server whose first tenant's units are sorted into
 * "eslog", "minimax" and "infor" by name, and each test creates the keys it uses. The checks cover
 * how the secret is shown, which role and units a key acts with, and which key requests are
 * refused with which status.
 */
#include "documents/fixtures.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

using korvel::testing::Answer;
using korvel::testing::TestServer;
using nlohmann::json;
namespace fixtures = korvel::testing;

namespace {

class ApiKeyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new TestServer();
        for (const char* user : {"operator", "tenant.admin", "bu.admin", "second.admin"}) {
            tokens[user] = server->id_token(user);
        }
        const auto listed = server->api("GET", "business-units", tokens["tenant.admin"]).body;
        for (const auto& unit : listed["results"]) {
            const std::string name = unit["name"];
            // Names containing "e-SLOG" or "Minimax" go under those keys and any other unit under
            // "infor"; two units of one kind would overwrite each other's entry.
            units[name.find("e-SLOG") != std::string::npos    ? "eslog"
                  : name.find("Minimax") != std::string::npos ? "minimax"
                                                              : "infor"] = unit["aggregate_id"];
        }
    }
    static void TearDownTestSuite() { delete server; }

    // Defaults to the tenant administrator; a user missing from `tokens` gets an empty token
    // through map insertion.
    static Answer create(const json& body, const std::string& user = "tenant.admin") {
        return server->api("POST", "api-keys", tokens[user], body);
    }
    // A new key's text; the test fails when the service refuses it.
    static std::string new_key(const std::string& role, const json& processing_unit,
                               const json& authorized) {
        const auto created = create({{"name", "ERP " + role},
                                     {"role", role},
                                     {"business_unit_id", processing_unit},
                                     {"authorized_business_unit_ids", authorized}});
        // EXPECT rather than ASSERT, so a refusal fails the test but returns an empty key and the
        // test goes on.
        EXPECT_EQ(created.status, 201) << created.text;
        return created.body.value("value", "");
    }
    static Answer with_key(const std::string& key, const std::string& method,
                           const std::string& path, const std::optional<json>& body = {}) {
        // The bearer token is empty, so the header key is the only credential sent.
        return server->api(method, path, "", body, {{"X-Api-Key", key}});
    }
    // A one-page PDF whose text also names the file; callers add business_unit_id when a case
    // needs one.
    static json document(const std::string& text) {
        return {{"base64file", fixtures::base64(fixtures::text_pdf({text}))},
                {"file_name", text + ".pdf"}};
    }

    static TestServer* server;
    static std::map<std::string, std::string> tokens;
    static std::map<std::string, std::string> units;
};
TestServer* ApiKeyTest::server = nullptr;
std::map<std::string, std::string> ApiKeyTest::tokens;
std::map<std::string, std::string> ApiKeyTest::units;

TEST_F(ApiKeyTest, TheKeyIsShownOnceAndWorksUntilSwitchedOffOrDeleted) {
    const auto created = create({{"name", "ERP"},
                                 {"role", "BU_USER"},
                                 {"business_unit_id", units["eslog"]},
                                 {"authorized_business_unit_ids", {units["eslog"]}}});
    ASSERT_EQ(created.status, 201) << created.text;
    // Only the creation answer carries the full key; its length of at least 32 characters is
    // checked next.
    const std::string key = created.body["value"];
    const std::string id = created.body["aggregate_id"];
    ASSERT_GE(key.size(), 32u);
    EXPECT_EQ(created.body["processing_business_unit_id"], units["eslog"]);
    EXPECT_EQ(created.body["active"], true);

    // Later answers carry a display form as long as the key that shows only its first characters.
    const std::string display = key.substr(0, 4) + std::string(key.size() - 4, '*');
    const auto listed = server->api("GET", "api-keys", tokens["tenant.admin"]);
    ASSERT_EQ(listed.status, 200);
    // Searched in the raw answer text, so the hidden part may appear nowhere in it, not only not
    // in "value".
    EXPECT_EQ(listed.text.find(key.substr(4)), std::string::npos);
    bool found = false;
    for (const auto& k : listed.body["results"]) {
        if (k["aggregate_id"] == id) {
            found = true;
            EXPECT_EQ(k["value"], display);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(server->api("GET", "api-keys/" + id, tokens["tenant.admin"]).body["value"], display);

    EXPECT_EQ(with_key(key, "GET", "received-invoices?limit=5").status, 200);

    // Renamed and re-scoped; the key itself stays the same.
    const auto edited = server->api("PATCH", "api-keys/" + id, tokens["tenant.admin"],
                                    json{{"name", "ERP main"},
                                         {"role", "BU_ADMIN"},
                                         {"business_unit_id", nullptr},
                                         {"authorized_business_unit_ids", {"*"}}});
    // A null business_unit_id removes the processing unit; the unchanged display shows the secret
    // was not replaced.
    ASSERT_EQ(edited.status, 200) << edited.text;
    EXPECT_EQ(edited.body["name"], "ERP main");
    EXPECT_EQ(edited.body["processing_business_unit_id"], nullptr);
    EXPECT_EQ(edited.body["value"], display);

    // Switches the key on or off and returns only the status code.
    const auto status = [&](bool active) {
        return server
            ->api("PATCH", "api-keys/" + id + "/status", tokens["tenant.admin"],
                  json{{"active", active}})
            .status;
    };
    // Off turns the same request that just succeeded into 401 and on restores it, so switching off
    // keeps the key, while deletion ends it and its id then answers 404.
    EXPECT_EQ(status(false), 204);
    EXPECT_EQ(with_key(key, "GET", "received-invoices?limit=5").status, 401);
    EXPECT_EQ(status(true), 204);
    EXPECT_EQ(with_key(key, "GET", "received-invoices?limit=5").status, 200);
    EXPECT_EQ(server->api("DELETE", "api-keys/" + id, tokens["tenant.admin"]).status, 204);
    EXPECT_EQ(with_key(key, "GET", "received-invoices?limit=5").status, 401);
    EXPECT_EQ(server->api("GET", "api-keys/" + id, tokens["tenant.admin"]).status, 404);
}

TEST_F(ApiKeyTest, AKeyActsWithExactlyItsRoleAndUnits) {
    // filing processes under eslog and is authorized for minimax; unnamed has no processing unit
    // and only minimax; reader is read-only for "*".
    const std::string filing = new_key("BU_USER", units["eslog"], {units["minimax"]});
    const std::string unnamed = new_key("BU_USER", nullptr, {units["minimax"]});
    const std::string reader = new_key("BU_READ_ONLY_USER", nullptr, {"*"});

    // The processing unit is authorized even where the request left it out.
    const auto filing_key = server->api("GET", "api-keys", tokens["tenant.admin"]);
    // Only keys with eslog as processing unit are checked: it is appended after the requested
    // units, giving [minimax, eslog]; with no such key the loop checks nothing.
    for (const auto& k : filing_key.body["results"]) {
        if (k["processing_business_unit_id"] == units["eslog"]) {
            EXPECT_EQ(k["authorized_business_unit_ids"], json({units["minimax"], units["eslog"]}));
        }
    }

    // Filed under the key's processing unit, whatever unit the request names.
    json body = document("Filed by key");
    // The body names minimax, yet the document must turn up under eslog.
    body["business_unit_id"] = units["minimax"];
    const auto filed = with_key(filing, "POST", "v1/process-invoice", body);
    ASSERT_EQ(filed.status, 201) << filed.text;
    // Waits for processing so the filed document is already in the eslog list.
    server->app().services().received_invoices->wait_until_processed();
    const auto listed =
        with_key(filing, "GET", "received-invoices?business_unit_id=" + units["eslog"]);
    ASSERT_EQ(listed.status, 200);
    bool found = false;
    for (const auto& invoice : listed.body["results"]) {
        found = found || invoice["aggregate_id"] == filed.body["aggregate_id"];
    }
    EXPECT_TRUE(found);

    struct Case {
        const char* name;
        std::string key;
        std::string method;
        std::string path;
        std::optional<json> body;
        int status;
    };
    json to_eslog = document("x");
    to_eslog["business_unit_id"] = units["eslog"];
    json to_minimax = document("y");
    to_minimax["business_unit_id"] = units["minimax"];
    // The filing key's units are eslog and minimax, so infor lies outside them; an unknown or
    // empty key is refused as unauthenticated (401), not forbidden.
    const std::vector<Case> cases = {
        {"unit outside the key's units", unnamed, "POST", "v1/process-invoice", to_eslog, 403},
        {"no unit named and none on the key", unnamed, "POST", "v1/process-invoice", document("z"),
         400},
        {"a unit of the key", unnamed, "POST", "v1/process-invoice", to_minimax, 201},
        {"list of a unit outside the key's units", unnamed, "GET",
         "received-invoices?business_unit_id=" + units["eslog"], std::nullopt, 403},
        {"review list outside the key's units", filing, "GET",
         "business-units/" + units["infor"] + "/waiting-review", std::nullopt, 403},
        {"read-only key submitting", reader, "POST", "v1/process-invoice", to_eslog, 403},
        {"user administration with a BU_USER key", filing, "GET", "users", std::nullopt, 403},
        {"unknown key", std::string(40, 'k'), "GET", "received-invoices", std::nullopt, 401},
        {"empty key", "", "GET", "received-invoices", std::nullopt, 401},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(with_key(c.key, c.method, c.path, c.body).status, c.status) << c.name;
    }
}

TEST_F(ApiKeyTest, BadKeysAreRefused) {
    struct Case {
        const char* name;
        std::string user;
        json body;
        int status;
    };
    // A one-element list holding "*", used for the authorized units wherever a case is not about
    // them.
    const json all = {"*"};
    // 400 for a missing or bad field, including another tenant's processing unit; 403 when the
    // caller may not create such a key; only the operator gets 201 for the ADMIN role.
    const std::vector<Case> cases = {
        {"no name",
         "tenant.admin",
         {{"role", "BU_USER"}, {"authorized_business_unit_ids", all}},
         400},
        {"blank name",
         "tenant.admin",
         {{"name", ""}, {"role", "BU_USER"}, {"authorized_business_unit_ids", all}},
         400},
        {"no role", "tenant.admin", {{"name", "k"}, {"authorized_business_unit_ids", all}}, 400},
        {"unknown role",
         "tenant.admin",
         {{"name", "k"}, {"role", "ROOT"}, {"authorized_business_unit_ids", all}},
         400},
        {"no authorized units",
         "tenant.admin",
         {{"name", "k"}, {"role", "BU_USER"}, {"authorized_business_unit_ids", json::array()}},
         400},
        {"unknown unit",
         "tenant.admin",
         {{"name", "k"}, {"role", "BU_USER"}, {"authorized_business_unit_ids", {"nope"}}},
         400},
        {"another tenant's processing unit",
         "second.admin",
         {{"name", "k"},
          {"role", "BU_USER"},
          {"business_unit_id", units["eslog"]},
          {"authorized_business_unit_ids", all}},
         400},
        {"tenant administrator granting ADMIN",
         "tenant.admin",
         {{"name", "k"}, {"role", "ADMIN"}, {"authorized_business_unit_ids", all}},
         403},
        {"business-unit administrator",
         "bu.admin",
         {{"name", "k"}, {"role", "BU_USER"}, {"authorized_business_unit_ids", all}},
         403},
        {"operator granting ADMIN",
         "operator",
         {{"name", "k"}, {"role", "ADMIN"}, {"authorized_business_unit_ids", all}},
         201},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(create(c.body, c.user).status, c.status) << c.name;
    }
    // Another tenant's key is not there for this tenant.
    const auto foreign =
        create({{"name", "theirs"}, {"role", "BU_USER"}, {"authorized_business_unit_ids", all}},
               "second.admin");
    ASSERT_EQ(foreign.status, 201);
    const std::string path = "api-keys/" + foreign.body["aggregate_id"].get<std::string>();
    // Another tenant's key answers 404 to reading and deleting alike, as an id that does not exist
    // would.
    EXPECT_EQ(server->api("GET", path, tokens["tenant.admin"]).status, 404);
    EXPECT_EQ(server->api("DELETE", path, tokens["tenant.admin"]).status, 404);
    // An id of the wrong form is refused as bad input (400), not as not found.
    EXPECT_EQ(server->api("GET", "api-keys/not%20an%20id", tokens["tenant.admin"]).status, 400);
}

} // namespace
