/*
 * Sends malformed, oversized and out-of-range requests to one TestServer shared by the whole
 * suite, and checks that each is refused with a 4xx answer and leaves stored data unchanged.
 * SetUpTestSuite starts the server and fetches a tenant.admin token once. Business units created
 * by one test are therefore still there in the next, so counts are compared against a reading
 * taken in the same test rather than against fixed numbers. Requests go through raw when the body
 * or headers must be exactly as written, and through api otherwise.
 */
#include "support/test_server.h"

#include <gtest/gtest.h>

using korvel::testing::TestServer;
using nlohmann::json;

namespace {

class BadInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new TestServer();
        token = server->id_token("tenant.admin");
    }
    static void TearDownTestSuite() { delete server; }
    static TestServer* server;
    static std::string token;
};
TestServer* BadInputTest::server = nullptr;
std::string BadInputTest::token;

TEST_F(BadInputTest, RefusedBodiesStoreNothing) {
    // Reading the unit count first lets the final check show that no refused body stored anything,
    // whatever earlier tests created.
    const auto before = server->api("GET", "business-units", token).body["results"].size();
    // Each case breaks one rule while the rest stays valid: syntax, top-level shape, field type,
    // blank name, an unknown enum value, an extra field, configuration under the wrong key or of
    // the wrong kind, a foreign inbox address, and a name of 2 MiB.
    const std::pair<const char*, std::string> cases[] = {
        {"malformed", "{\"name\": "},
        {"array", "[]"},
        {"wrong type", R"({"name": 5, "integration_type": "ESLOG"})"},
        {"blank name", R"({"name": "  ", "integration_type": "ESLOG"})"},
        {"unknown type", R"({"name": "x", "integration_type": "SAP"})"},
        {"unknown field", R"({"name": "x", "integration_type": "ESLOG", "is_admin": true})"},
        {"configuration in wrong slot",
         R"({"name": "x", "integration_type": "ESLOG", "integration_configuration": {"export_configuration": {"name": "ProcessingConfigurationDto"}}})"},
        {"tenant-only configuration",
         R"({"name": "x", "integration_type": "ESLOG", "integration_configuration": {"import_configuration": {"name": "MinimaxImportExportConfigurationCreateDto", "username": "u"}}})"},
        {"foreign mailbox",
         R"({"name": "x", "integration_type": "ESLOG", "inbox_email": "a@gmail.example"})"},
        {"oversized", R"({"name": ")" + std::string(2 * 1024 * 1024, 'a') +
                          R"(", "integration_type": "ESLOG"})"},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        // raw is used so the malformed text reaches the service byte for byte instead of passing
        // through a json value.
        const auto answer = server->raw("POST", "/api/business-units", body, "application/json",
                                        {{"Authorization", "Bearer " + token}});
        // A 5xx answer fails the case just as a 2xx does; only a refusal in the 400 to 499 range
        // passes.
        EXPECT_GE(answer.status, 400);
        EXPECT_LT(answer.status, 500);
        // The text is cut to 200 characters so the oversized case does not flood the failure
        // message.
        EXPECT_TRUE(answer.body.contains("code") && answer.body.contains("error_id"))
            << answer.text.substr(0, 200);
    }
    EXPECT_EQ(server->api("GET", "business-units", token).body["results"].size(), before);
}

TEST_F(BadInputTest, SqlMetacharactersAreJustText) {
    // Quotes, a semicolon, a comment marker and an always-true condition are put together; the
    // value must come back unchanged, which shows it was stored as plain text.
    const std::string hostile = "x'); DROP TABLE business_units; --\" OR 1=1";
    const auto created = server->api("POST", "business-units", token,
                                     json{{"name", hostile},
                                          {"ident", hostile},
                                          {"vat_id", hostile},
                                          {"integration_type", "ESLOG"}});
    ASSERT_EQ(created.status, 201);
    EXPECT_EQ(
        server
            ->api("GET", "business-units/" + created.body["aggregate_id"].get<std::string>(), token)
            .body["name"],
        hostile);
    // The same string, percent-encoded, is then sent as query parameters to four lookups, and each
    // only has to answer below 500.
    const std::string encoded = httplib::detail::encode_query_param(hostile);
    for (const std::string path :
         {"business-units/validate-email?email=" + encoded + "&business_unit_id=" + encoded,
          "users?limit=2&start_key=" + encoded, "tenant/provider-login?email=" + encoded,
          "users/validate-vat-id?vat_id=" + encoded}) {
        SCOPED_TRACE(path);
        const auto answer = server->api("GET", path, token);
        EXPECT_LT(answer.status, 500);
    }
    // A zero limit and a non-numeric limit are both refused with 400 rather than passed on.
    EXPECT_EQ(server->api("GET", "users?limit=0", token).status, 400);
    EXPECT_EQ(server->api("GET", "users?limit=abc", token).status, 400);
    // After the requests above, the business unit listing must still answer with at least four
    // results.
    EXPECT_GE(server->api("GET", "business-units", token).body["results"].size(), 4u);
}

TEST_F(BadInputTest, MalformedIdsAreRefusedAndUnknownOnesNotFound) {
    // Ids with spaces, quotes, 65 characters or a dot are expected to be refused as INVALID_ID,
    // while ids of the expected shape that name nothing get 404.
    const std::pair<std::string, int> cases[] = {
        {"business-units/not%20an%20id", 400},
        {"business-units/%27%3B%20DROP%20TABLE", 400},
        {"tenant/" + std::string(65, 'a'), 400},
        {"users/a.b/", 400},
        {"business-units/00000000-0000-4000-8000-000000000000", 404},
        {"tenant/00000000-0000-4000-8000-000000000000", 404},
    };
    for (const auto& [path, status] : cases) {
        SCOPED_TRACE(path);
        const auto answer = server->api("GET", path, token);
        EXPECT_EQ(answer.status, status);
        // Only refusals carry the INVALID_ID code; a not-found answer is not checked for a code.
        if (status == 400) {
            EXPECT_EQ(answer.body["code"], "INVALID_ID");
        }
    }
}

TEST_F(BadInputTest, IdentityEndpointRefusesMalformedCalls) {
    // Each body posted as an InitiateAuth call is wrong in one way: not JSON, no ClientId, a
    // different ClientId, no PASSWORD in AuthParameters, or a flow other than USER_PASSWORD_AUTH.
    const std::pair<const char*, std::string> cases[] = {
        {"not json", "{"},
        {"no client", R"({"AuthFlow": "USER_PASSWORD_AUTH"})"},
        {"other client", R"({"AuthFlow": "USER_PASSWORD_AUTH", "ClientId": "someoneelse"})"},
        {"missing password",
         R"({"AuthFlow": "USER_PASSWORD_AUTH", "ClientId": "k0rvel1oca1c1ient0000000000", "AuthParameters": {"USERNAME": "bu.user"}})"},
        {"other flow",
         R"({"AuthFlow": "USER_SRP_AUTH", "ClientId": "k0rvel1oca1c1ient0000000000", "AuthParameters": {}})"},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        const auto answer =
            server->raw("POST", "/", body, "application/x-amz-json-1.1",
                        {{"X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"}});
        EXPECT_EQ(answer.status, 400);
        // __type is where this JSON protocol names the error, so its presence shows an error body
        // and not just a status.
        EXPECT_TRUE(answer.body.contains("__type"));
    }
    // An action other than InitiateAuth with an empty object body is also refused with 400.
    EXPECT_EQ(server
                  ->raw("POST", "/", "{}", "application/x-amz-json-1.1",
                        {{"X-Amz-Target", "AWSCognitoIdentityProviderService.AdminDeleteUser"}})
                  .status,
              400);
    // Still up and answering.
    EXPECT_EQ(server->api("GET", "tenant/me", token).status, 200);
}

} // namespace
