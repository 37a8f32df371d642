/*
 * Tests the test server's emulation of a user pool's JSON actions (InitiateAuth,
 * RespondToAuthChallenge, RevokeToken, ForgotPassword, ConfirmForgotPassword,
 * ResendConfirmationCode), the sign-up endpoints, and the API's refusal of bad tokens. The suite
 * shares one TestServer, so lockouts, changed passwords and revoked sessions stay in place for
 * later tests. Tokens are three dot-separated base64url parts; claims_of decodes the middle part
 * so claims can be checked or altered and signed again under the old header. Several tests compare
 * error types and messages to show that unknown and existing accounts answer alike.
 */
#include "core/crypto.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

using korvel::testing::TestServer;
using nlohmann::json;

namespace {

class IdentityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new TestServer(); }
    static void TearDownTestSuite() { delete server; }
    static TestServer* server;
};
TestServer* IdentityTest::server = nullptr;

// Decodes the part between the first and last dot; for "a.b.c" first is 1 and rfind is 3, so
// substr(2, 1) yields "b".
json claims_of(const std::string& token) {
    const auto first = token.find('.');
    return json::parse(
        korvel::crypto::base64url_decode(token.substr(first + 1, token.rfind('.') - first - 1)));
}

TEST_F(IdentityTest, PasswordSignInAnswersAsThePoolDoes) {
    struct Case {
        const char* user;
        std::string password;
        const char* expected_type; // empty: tokens
    };
    // The name and the e-mail both sign in the same user; an unconfirmed account is named as such
    // only to a caller with its password, a wrong password giving the generic error.
    const Case cases[] = {
        {"bu.user", TestServer::demo_password("bu.user"), ""},
        {"bu.user@demo.korvel.example", TestServer::demo_password("bu.user"), ""},
        {"bu.user", "Wrong!Password1", "NotAuthorizedException"},
        {"nobody.at.all", "Wrong!Password1", "NotAuthorizedException"},
        {"unconfirmed.user", TestServer::demo_password("unconfirmed.user"),
         "UserNotConfirmedException"},
        {"unconfirmed.user", "Wrong!Password1", "NotAuthorizedException"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.password);
        const auto answer = server->identity(
            "InitiateAuth", {{"AuthFlow", "USER_PASSWORD_AUTH"},
                             {"ClientId", server->client_id()},
                             {"AuthParameters", {{"USERNAME", c.user}, {"PASSWORD", c.password}}}});
        // An empty expected_type selects the success branch.
        if (std::string(c.expected_type).empty()) {
            ASSERT_EQ(answer.status, 200);
            const auto& result = answer.body["AuthenticationResult"];
            EXPECT_EQ(result["TokenType"], "Bearer");
            EXPECT_FALSE(result["RefreshToken"].get<std::string>().empty());
            const json id = claims_of(result["IdToken"]);
            // Signing in by e-mail still yields the account name as the username claim.
            EXPECT_EQ(id["cognito:username"], "bu.user");
            EXPECT_EQ(id["custom:role"], "BU_USER");
            EXPECT_EQ(id["token_use"], "id");
            EXPECT_EQ(id["aud"], server->client_id());
            // The issuer is the server's origin followed by the pool id, the path under which JWKS
            // is served.
            EXPECT_EQ(id["iss"], server->origin() + "/eu-central-1_K0rvelLcl");
            // Access and id tokens of one sign-in share origin_jti, tying both to one session.
            EXPECT_EQ(claims_of(result["AccessToken"])["origin_jti"], id["origin_jti"]);
        } else {
            EXPECT_EQ(answer.status, 400);
            EXPECT_EQ(answer.body["__type"], c.expected_type);
            // The error type is also sent in the x-amzn-ErrorType header, followed by a colon.
            EXPECT_EQ(answer.headers.find("x-amzn-ErrorType")->second,
                      std::string(c.expected_type) + ":");
        }
    }
    // Unknown account and wrong password read the same: nothing tells whether the account exists.
    EXPECT_EQ(server->sign_in("nobody.at.all", "x")["message"],
              server->sign_in("bu.user", "x")["message"]);
}

TEST_F(IdentityTest, RepeatedWrongPasswordsLockTheAccountWithoutSayingSo) {
    // Answers are ignored: only the number of failures matters.
    for (int i = 0; i < 5; ++i) {
        server->sign_in("bu.readonly", "Wrong!Password1");
    }
    const json locked = server->sign_in("bu.readonly", TestServer::demo_password("bu.readonly"));
    EXPECT_EQ(locked["__type"], "NotAuthorizedException");
    // Once locked, the right password gets the same message as a wrong one.
    EXPECT_EQ(locked["message"], "Incorrect username or password.");
}

TEST_F(IdentityTest, TemporaryPasswordLeadsThroughTheNewPasswordChallenge) {
    // The account starts with a temporary password, so sign-in returns a challenge instead of
    // tokens.
    const json challenge = server->sign_in("new.user", TestServer::demo_password("new.user"));
    ASSERT_EQ(challenge["ChallengeName"], "NEW_PASSWORD_REQUIRED");
    const auto attributes =
        json::parse(challenge["ChallengeParameters"]["userAttributes"].get<std::string>());
    EXPECT_EQ(attributes["email"], "new.user@demo.korvel.example");

    auto respond = [&](const std::string& session, const std::string& password) {
        return server->identity(
            "RespondToAuthChallenge",
            {{"ChallengeName", "NEW_PASSWORD_REQUIRED"},
             {"ClientId", server->client_id()},
             {"Session", session},
             {"ChallengeResponses", {{"USERNAME", "new.user"}, {"NEW_PASSWORD", password}}}});
    };
    // A weak password is refused by policy without using up the session, as the accepted answer
    // below shows.
    EXPECT_EQ(respond(challenge["Session"], "weak").body["__type"], "InvalidPasswordException");
    // A session the server didn't issue is refused.
    EXPECT_EQ(respond("forged-session", "Chosen!Pass123").body["__type"], "NotAuthorizedException");
    const auto accepted = respond(challenge["Session"], "Chosen!Pass123");
    ASSERT_EQ(accepted.status, 200);
    EXPECT_TRUE(accepted.body["AuthenticationResult"].contains("IdToken"));
    // The session is single use: after success, answering it again is refused.
    EXPECT_EQ(respond(challenge["Session"], "Chosen!Pass123").body["__type"],
              "NotAuthorizedException");
    EXPECT_TRUE(server->sign_in("new.user", "Chosen!Pass123").contains("AuthenticationResult"));
}

TEST_F(IdentityTest, RefreshRenewsUntilTheTokenIsRevoked) {
    const json signed_in =
        server->sign_in("bu.admin", TestServer::demo_password("bu.admin"))["AuthenticationResult"];
    // Refreshes with the refresh token of the first sign-in.
    auto refresh = [&] {
        return server->identity(
            "InitiateAuth", {{"AuthFlow", "REFRESH_TOKEN_AUTH"},
                             {"ClientId", server->client_id()},
                             {"AuthParameters", {{"REFRESH_TOKEN", signed_in["RefreshToken"]}}}});
    };
    const auto renewed = refresh();
    ASSERT_EQ(renewed.status, 200);
    // Refresh answers carry no new refresh token; the original one stays the session's.
    EXPECT_FALSE(renewed.body["AuthenticationResult"].contains("RefreshToken"));
    const std::string id_token = renewed.body["AuthenticationResult"]["IdToken"];
    EXPECT_EQ(server->api("GET", "tenant/me", id_token).status, 200);

    // Revoking the refresh token ends its session.
    EXPECT_EQ(server
                  ->identity("RevokeToken", {{"ClientId", server->client_id()},
                                             {"Token", signed_in["RefreshToken"]}})
                  .status,
              200);
    EXPECT_EQ(refresh().body["__type"], "NotAuthorizedException");
    // ID tokens of the revoked session stop working too.
    EXPECT_EQ(server->api("GET", "tenant/me", id_token).status, 401);
}

TEST_F(IdentityTest, PasswordResetWithCodeAndAttemptLimit) {
    const std::string email = "bu.user@demo.korvel.example";
    auto forgot = [&](const std::string& user) {
        return server->identity("ForgotPassword",
                                {{"ClientId", server->client_id()}, {"Username", user}});
    };
    auto confirm = [&](const std::string& code, const std::string& password) {
        return server->identity("ConfirmForgotPassword", {{"ClientId", server->client_id()},
                                                          {"Username", email},
                                                          {"ConfirmationCode", code},
                                                          {"Password", password}});
    };
    const auto known = forgot(email);
    // An unknown name is answered with 200 and the same delivery medium, so the answer doesn't
    // show whether the account exists.
    const auto unknown = forgot("nobody@demo.korvel.example");
    ASSERT_EQ(known.status, 200);
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(known.body["CodeDeliveryDetails"]["DeliveryMedium"],
              unknown.body["CodeDeliveryDetails"]["DeliveryMedium"]);
    // The test server keeps the mailed code so the test can read it.
    const std::string code = server->mailed_code(email, "reset_password");
    ASSERT_EQ(code.size(), 6u);

    EXPECT_EQ(confirm(code, "weak").body["__type"], "InvalidPasswordException");
    // A code guaranteed to differ from the real one: if the real code were 000000, 111111 is used.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    for (int i = 0; i < 5; ++i) {
        // Each wrong code is a mismatch, up to five.
        EXPECT_EQ(confirm(wrong, "Reset!Pass123").body["__type"], "CodeMismatchException");
    }
    // After five mismatches even the right code is refused: the code is spent.
    EXPECT_EQ(confirm(code, "Reset!Pass123").body["__type"], "LimitExceededException");

    // A new request issues a fresh code with its own attempt count.
    forgot(email);
    const std::string fresh = server->mailed_code(email, "reset_password");
    EXPECT_EQ(confirm(fresh, "Reset!Pass123").status, 200);
    // A used code reads as expired.
    EXPECT_EQ(confirm(fresh, "Reset!Pass123").body["__type"], "ExpiredCodeException");
    EXPECT_TRUE(server->sign_in(email, "Reset!Pass123").contains("AuthenticationResult"));
}

TEST_F(IdentityTest, SignUpConfirmationAndResend) {
    const auto signed_up = server->api("POST", "users/sign-up", "",
                                       json{{"vat_id", "SI11223359"},
                                            {"email", "owner@new.example"},
                                            {"password", "Owner!Pass123"},
                                            {"locale", "en"}});
    ASSERT_EQ(signed_up.status, 201);
    const std::string username = signed_up.body["aggregate_id"];
    EXPECT_EQ(server->sign_in("owner@new.example", "Owner!Pass123")["__type"],
              "UserNotConfirmedException");
    // The same e-mail again, even with another VAT id, is refused as existing.
    EXPECT_EQ(server
                  ->api("POST", "users/sign-up", "",
                        json{{"vat_id", "SI1"},
                             {"email", "owner@new.example"},
                             {"password", "Owner!Pass123"}})
                  .body["code"],
              "ALREADY_EXISTS");

    // Resending makes a new confirmation code, read back below.
    server->identity("ResendConfirmationCode",
                     {{"ClientId", server->client_id()}, {"Username", username}});
    const std::string code = server->mailed_code("owner@new.example", "confirm_sign_up");
    const std::string wrong = code == "000000" ? "111111" : "000000";
    auto confirm = [&](const std::string& c) {
        return server->api("POST", "users/confirm-sign-up", "",
                           json{{"username", username}, {"confirmation_code", c}});
    };
    EXPECT_EQ(confirm(wrong).body["code"], "CODE_MISMATCH");
    // 204 on success; the same code then reads as a mismatch, so it can't confirm twice.
    EXPECT_EQ(confirm(code).status, 204);
    EXPECT_EQ(confirm(code).body["code"], "CODE_MISMATCH");
    const json tokens = server->sign_in("owner@new.example", "Owner!Pass123");
    const std::string id_token = tokens["AuthenticationResult"]["IdToken"];
    const auto tenant = server->api("GET", "tenant/me", id_token);
    // The tenant name comes from the VAT id, since the sign-up body carries no name; setup isn't
    // finished yet.
    EXPECT_EQ(tenant.body["name"], "Dobavitelj d.o.o.");
    EXPECT_EQ(tenant.body["setup_completed"], false);
    // The signing-up owner becomes the tenant's admin.
    EXPECT_EQ(claims_of(id_token)["custom:role"], "TENANT_ADMIN");
}

TEST_F(IdentityTest, RefusedTokens) {
    // Not an account the wrong-password cases throttle: the suite shares one pool.
    const std::string user = "tenant.admin";
    // A valid token is split into its three parts so each case can change one part and keep the
    // others.
    const std::string good = server->id_token(user);
    const auto dot1 = good.find('.');
    const auto dot2 = good.rfind('.');
    const std::string header = good.substr(0, dot1);
    const std::string payload = good.substr(dot1 + 1, dot2 - dot1 - 1);
    const std::string signature = good.substr(dot2 + 1);
    auto encode = [](const json& j) { return korvel::crypto::base64url_encode(j.dump()); };
    json claims = claims_of(good);
    json edited = claims;
    edited["custom:tenant_id"] = "another-tenant";
    json expired = claims;
    // exp of 1000 seconds after the epoch is long past.
    expired["exp"] = 1000;
    json header_json = json::parse(korvel::crypto::base64url_decode(header));
    json none_header = header_json;
    none_header["alg"] = "none";
    json hs_header = header_json;
    hs_header["alg"] = "HS256";
    const std::string access = server->sign_in(
        user, TestServer::demo_password(user))["AuthenticationResult"]["AccessToken"];
    // A token from another pool instance: same claims, signed by a different key.
    TestServer foreign;
    // Same user and claims, but signed by another server's key.
    const std::string foreign_token = foreign.id_token(user);

    // Each case breaks one thing: a claim changed under the old signature, an expired token, an
    // unsigned one, an HMAC algorithm named over an RSA signature, an access token where an id
    // token is needed, a key of another pool, and tokens that don't parse.
    const std::pair<const char*, std::string> cases[] = {
        {"edited tenant claim", header + "." + encode(edited) + "." + signature},
        {"expired", header + "." + encode(expired) + "." + signature},
        {"alg none", encode(none_header) + "." + payload + "."},
        {"HS256", encode(hs_header) + "." + payload + "." + signature},
        {"access token", access},
        {"foreign key", foreign_token},
        {"garbage", "not.a.token"},
        {"empty", ""},
    };
    for (const auto& [name, token] : cases) {
        SCOPED_TRACE(name);
        const auto answer = server->api("GET", "tenant/me", token);
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(answer.body["code"], "UNAUTHORIZED");
    }
    // The unaltered token is still accepted, so the refusals come from the changes and not from
    // the account.
    EXPECT_EQ(server->api("GET", "tenant/me", good).status, 200);
}

} // namespace
