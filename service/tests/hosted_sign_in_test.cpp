/*
 * Drives the hosted sign-in flow of a test server end to end: the authorize request returns a
 * company sign-in page carrying a request id, the form is posted back with that id, the state and
 * credentials, the redirect carries a code, and the token endpoint trades the code and the PKCE
 * verifier for tokens. Every test of the suite uses one TestServer created in SetUpTestSuite, so
 * sessions, burned codes and password throttles carry over from test to test. The fixture's
 * helpers follow that order: open_page before submit, and code_from expects a redirect with a
 * Location header. Logout addresses and the published JWKS key are checked as well.
 */
#include "core/crypto.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <regex>

using korvel::testing::TestServer;
using nlohmann::json;

namespace {

// Default redirect address sent to authorize and to the token endpoint; AuthorizeRefusals shows
// the same address with a trailing slash is refused, so this exact string is the accepted one.
const std::string redirect = "http://127.0.0.1:8080/dashboard";
// 64 'v' characters plus a 17-character suffix make an 81-character verifier, inside the 43 to 128
// characters PKCE allows; the "short" case in TokenExchangeRefusals uses one of 5.
const std::string verifier = std::string(64, 'v') + "-verifier-of-pkce";

// PKCE's S256 method: base64url of the SHA-256 digest, so only a verifier that hashes to this
// value may redeem the code it was sent with.
std::string challenge_of(const std::string& v) {
    return korvel::crypto::base64url_encode(korvel::crypto::sha256(v));
}

// Percent-encodes a value so that addresses, e-mails and passwords with '@', ':' or '/' stay one
// query or form parameter.
std::string encode(const std::string& text) {
    return httplib::detail::encode_query_param(text);
}

class HostedSignInTest : public ::testing::Test {
protected:
    // Created once for the whole suite, not per test, which is why codes and throttle counters
    // outlive the test that made them.
    static void SetUpTestSuite() { server = new TestServer(); }
    static void TearDownTestSuite() { delete server; }
    static TestServer* server;

    // Builds an authorization-code request with an S256 challenge of the fixed verifier and the
    // fixed state "st4te", which code_from later expects echoed back; the defaults name the
    // registered redirect and the company provider.
    std::string authorize_query(const std::string& redirect_uri = redirect,
                                const std::string& provider = "KorvelCompanySSO") {
        return "/oauth2/authorize?response_type=code&client_id=" + server->client_id() +
               "&redirect_uri=" + encode(redirect_uri) + "&identity_provider=" + provider +
               "&scope=email%20openid%20profile&state=st4te&code_challenge=" +
               challenge_of(verifier) + "&code_challenge_method=S256";
    }
    // Request id of the company sign-in page.
    std::string open_page() {
        // Scrapes the hidden request_id field; if the page has none, the EXPECT fails and an empty
        // id is returned, so later submits fail visibly rather than crash.
        const auto page = server->raw("GET", authorize_query(), "", "");
        std::smatch match;
        EXPECT_TRUE(std::regex_search(page.text, match,
                                      std::regex("name=\"request_id\" value=\"([^\"]+)\"")));
        return match[1];
    }
    korvel::testing::Answer submit(const std::string& request_id, const std::string& state,
                                   const std::string& email, const std::string& password) {
        // Posts the company sign-in form as form-urlencoded fields; state is sent separately so
        // tests can forge it while keeping a real request id.
        return server->raw("POST", "/oauth2/idpresponse",
                           "request_id=" + encode(request_id) + "&state=" + encode(state) +
                               "&email=" + encode(email) + "&password=" + encode(password),
                           "application/x-www-form-urlencoded");
    }
    std::string code_from(const korvel::testing::Answer& answer) {
        // The regex requires the code to be followed by the original state, so a redirect with a
        // changed state fails here.
        const std::string location = answer.headers.find("Location")->second;
        std::smatch match;
        EXPECT_TRUE(std::regex_search(location, match, std::regex("code=([^&]+)&state=st4te")));
        return match[1];
    }
    korvel::testing::Answer exchange(const std::string& code, const std::string& code_verifier,
                                     const std::string& redirect_uri = redirect) {
        // The tests vary only the verifier and the redirect address, the two values that must
        // match what authorize received.
        return server->raw("POST", "/oauth2/token",
                           "grant_type=authorization_code&client_id=" + server->client_id() +
                               "&code=" + code + "&redirect_uri=" + encode(redirect_uri) +
                               "&code_verifier=" + code_verifier,
                           "application/x-www-form-urlencoded");
    }
};
// Definition of the static member; it holds the suite's server between SetUpTestSuite and
// TearDownTestSuite.
TestServer* HostedSignInTest::server = nullptr;

TEST_F(HostedSignInTest, CodeWithPkceGivesTokensOnce) {
    const auto redirected = submit(open_page(), "st4te", "tenant.admin@demo.korvel.example",
                                   TestServer::demo_password("tenant.admin"));
    ASSERT_EQ(redirected.status, 302);
    const std::string code = code_from(redirected);
    const auto tokens = exchange(code, verifier);
    ASSERT_EQ(tokens.status, 200);
    const std::string id_token = tokens.body["id_token"];
    // The id token from the exchange is accepted by the API, showing the hosted flow yields tokens
    // usable like those of a password sign-in.
    EXPECT_EQ(server->api("GET", "tenant/me", id_token).status, 200);
    EXPECT_FALSE(tokens.body["refresh_token"].get<std::string>().empty());

    // The code is single use; replaying it also ends the session it opened.
    EXPECT_EQ(exchange(code, verifier).body["error"], "invalid_grant");
    // The earlier id token is now refused, so the replay revoked the session, not just the code.
    EXPECT_EQ(server->api("GET", "tenant/me", id_token).status, 401);
}

TEST_F(HostedSignInTest, TokenExchangeRefusals) {
    struct Case {
        const char* name;
        std::string verifier;
        std::string redirect_uri;
    };
    // Each case breaks one condition: a verifier that hashes to another challenge, a verifier far
    // below the PKCE minimum, and a redirect address differing from the one authorized.
    const Case cases[] = {
        {"wrong verifier", std::string(64, 'w') + "-another-verifier", redirect},
        {"short verifier", "short", redirect},
        {"other redirect", verifier, "http://127.0.0.1:8080/other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sign-in for each case, because every code is spent after its first exchange,
        // failed or not.
        const std::string code =
            code_from(submit(open_page(), "st4te", "bu.admin@demo.korvel.example",
                             TestServer::demo_password("bu.admin")));
        EXPECT_EQ(exchange(code, c.verifier, c.redirect_uri).body["error"], "invalid_grant");
        // A failed exchange burns the code.
        EXPECT_EQ(exchange(code, verifier).body["error"], "invalid_grant");
    }
}

TEST_F(HostedSignInTest, AuthorizeRefusals) {
    const auto unregistered =
        server->raw("GET", authorize_query("http://127.0.0.1:8080/dashboard/"), "", "");
    // No Location header: an address that isn't registered is never redirected to, so the error is
    // answered directly with 400.
    EXPECT_EQ(unregistered.status, 400);
    EXPECT_EQ(unregistered.headers.count("Location"), 0u);

    const auto unknown_provider =
        server->raw("GET", authorize_query(redirect, "SomeOtherIdP"), "", "");
    // With a registered address the error goes back to it as a redirect with
    // error=invalid_request.
    ASSERT_EQ(unknown_provider.status, 302);
    EXPECT_NE(unknown_provider.headers.find("Location")->second.find("error=invalid_request"),
              std::string::npos);

    const std::string request_id = open_page();
    // A forged state is refused with 400 even with correct credentials.
    EXPECT_EQ(submit(request_id, "forged-state", "bu.admin@demo.korvel.example",
                     TestServer::demo_password("bu.admin"))
                  .status,
              400);
    // A wrong password answers 401, and the same request id still works for the next submit below.
    EXPECT_EQ(submit(request_id, "st4te", "bu.admin@demo.korvel.example", "Wrong!Pass123").status,
              401);
    // A user of a tenant without this provider is sent back with the pool's error.
    const auto not_registered = submit(request_id, "st4te", "admin@druga.korvel.example",
                                       TestServer::demo_password("second.admin"));
    ASSERT_EQ(not_registered.status, 302);
    EXPECT_NE(not_registered.headers.find("Location")->second.find("error_description="),
              std::string::npos);
}

TEST_F(HostedSignInTest, LogoutOnlyToRegisteredAddresses) {
    // A registered custom-scheme address is followed as given; an unregistered one is refused with
    // 400 instead of redirected.
    const auto back = server->raw("GET",
                                  "/logout?client_id=" + server->client_id() +
                                      "&logout_uri=" + encode("korvel://app/login"),
                                  "", "");
    EXPECT_EQ(back.status, 302);
    EXPECT_EQ(back.headers.find("Location")->second, "korvel://app/login");
    EXPECT_EQ(server
                  ->raw("GET",
                        "/logout?client_id=" + server->client_id() +
                            "&logout_uri=" + encode("http://evil.example/login"),
                        "", "")
                  .status,
              400);
}

TEST_F(HostedSignInTest, JwksPublishesTheSigningKey) {
    // The key set is served under the pool's path; the first key must be RSA for RS256.
    const auto jwks = server->raw("GET", "/eu-central-1_K0rvelLcl/.well-known/jwks.json", "", "");
    ASSERT_EQ(jwks.status, 200);
    const auto& key = jwks.body["keys"][0];
    EXPECT_EQ(key["kty"], "RSA");
    EXPECT_EQ(key["alg"], "RS256");
    const std::string token = server->id_token("bu.user");
    const json header =
        json::parse(korvel::crypto::base64url_decode(token.substr(0, token.find('.'))));
    // The token header names the published key by kid, so a client can pick the key to verify it.
    EXPECT_EQ(header["kid"], key["kid"]);
}

// The company sign-in page shares the password throttle of the JSON sign-in (per name as typed).
TEST_F(HostedSignInTest, RepeatedWrongPasswordsAreSlowedDown) {
    // This account is used for wrong passwords only here in this suite, so the count starts from
    // zero.
    const std::string email = "bu.readonly@demo.korvel.example";
    const std::string request_id = open_page();
    // Five failures are still answered with the ordinary error text.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(submit(request_id, "st4te", email, "Wrong!Pass123").text.find(
                      "Incorrect e-mail or password."),
                  std::string::npos);
    }
    // The sixth try uses the right password and is still refused, so the limit holds for correct
    // credentials.
    const auto throttled =
        submit(request_id, "st4te", email, TestServer::demo_password("bu.readonly"));
    EXPECT_EQ(throttled.status, 401);
    EXPECT_NE(throttled.text.find("Too many attempts"), std::string::npos);
    // The JSON sign-in refuses the same name, showing the two share one counter.
    EXPECT_FALSE(server->sign_in(email, TestServer::demo_password("bu.readonly"))
                     .contains("AuthenticationResult"));
}

} // namespace
