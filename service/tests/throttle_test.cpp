/*
 * Tests the sign-in throttling policy directly with a chosen clock, then drives fresh TestServers
 * through sign-in, mailed-code requests and sign-up confirmation to see each refused after
 * repeated failures. The policy rows share one failure time t and build a new throttle each, so
 * only the failure count and the checking time differ between them.
 */
#include "standins/attempt_throttle.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

using korvel::standins::AttemptThrottle;
using korvel::testing::TestServer;
using nlohmann::json;

namespace {

// The policy with the clock in the test's hands: free attempts, doubling waits, a cap, and a
// fresh start after a quiet day, so failing on purpose never shuts an account for good.
TEST(AttemptThrottle, DelaysGrowAndNeverLockForGood) {
    struct Step {
        const char* what;
        int failures_before;
        std::int64_t now;
        std::int64_t wait;
    };
    const std::int64_t t = 1'000'000;
    // With 5 given to the constructor, four failures cost nothing and the fifth brings
    // first_wait_s; each further failure doubles it, so seven give 4 × first_wait_s, until
    // longest_wait_s caps it.
    const Step steps[] = {
        {"untouched", 0, t, 0},
        {"within the free attempts", 4, t, 0},
        {"first wait", 5, t, AttemptThrottle::first_wait_s},
        {"doubles", 7, t, 4 * AttemptThrottle::first_wait_s},
        {"capped", 40, t, AttemptThrottle::longest_wait_s},
        {"cap passes", 40, t + AttemptThrottle::longest_wait_s, 0},
        {"forgotten after a quiet day", 40, t + AttemptThrottle::forget_after_s + 1, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // A new throttle per row keeps the rows independent of each other.
        AttemptThrottle throttle(5);
        for (int i = 0; i < step.failures_before; ++i) {
            throttle.failed("anna", t);
        }
        // Waits run from the failures at t, so checking at t + longest_wait_s already finds
        // nothing to wait, and past forget_after_s the old failures no longer block.
        EXPECT_EQ(throttle.wait_s("anna", step.now), step.wait);
        EXPECT_EQ(throttle.wait_s("bojan", step.now), 0) << "another account paid for it";
    }
    AttemptThrottle throttle(5);
    for (int i = 0; i < 8; ++i) {
        throttle.failed("anna", t);
    }
    // A success clears the account's record even after eight failures.
    throttle.succeeded("anna");
    EXPECT_EQ(throttle.wait_s("anna", t), 0);
}

// Every way of guessing a secret over HTTP is slowed down, each on its own server so the counts
// start at zero.
TEST(BruteForce, EverySurfaceIsSlowedDown) {
    {
        SCOPED_TRACE("JSON sign-in, known and unknown accounts alike");
        TestServer server;
        // An unknown account gets the same NotAuthorizedException as a known one.
        for (const std::string user : {"bu.user", "nobody.at.all"}) {
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(server.sign_in(user, "Wrong!Password1")["__type"],
                          "NotAuthorizedException");
            }
        }
        // After five failures even the right password yields no tokens.
        EXPECT_FALSE(server.sign_in("bu.user", TestServer::demo_password("bu.user"))
                         .contains("AuthenticationResult"));
        // Another account is not touched by it.
        EXPECT_TRUE(server.sign_in("bu.admin", TestServer::demo_password("bu.admin"))
                        .contains("AuthenticationResult"));
    }
    {
        SCOPED_TRACE("codes asked for by mail");
        TestServer server;
        for (const char* operation : {"ForgotPassword", "ResendConfirmationCode"}) {
            SCOPED_TRACE(operation);
            // Resending a confirmation code needs an unconfirmed account, hence the different
            // user.
            const std::string user = std::string(operation) == "ForgotPassword"
                                         ? "bu.user"
                                         : "unconfirmed.user";
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(server.identity(operation, {{"ClientId", server.client_id()},
                                                      {"Username", user}})
                              .status,
                          200);
            }
            // The sixth request is refused with LimitExceededException.
            EXPECT_EQ(server.identity(operation,
                                      {{"ClientId", server.client_id()}, {"Username", user}})
                          .body["__type"],
                      "LimitExceededException");
        }
    }
    {
        SCOPED_TRACE("confirmation codes: a new code does not buy new guesses");
        TestServer server;
        const auto signed_up = server.api("POST", "users/sign-up", "",
                                          json{{"vat_id", "SI11223359"},
                                               {"email", "guess@new.example"},
                                               {"password", "Owner!Pass123"}});
        ASSERT_EQ(signed_up.status, 201);
        const std::string username = signed_up.body["aggregate_id"];
        auto confirm = [&](const std::string& code) {
            return server.api("POST", "users/confirm-sign-up", "",
                              json{{"username", username}, {"confirmation_code", code}});
        };
        // Two rounds of five wrong guesses, each after a new code, put ten failures on the same
        // account.
        for (int round = 0; round < 2; ++round) {
            server.identity("ResendConfirmationCode",
                            {{"ClientId", server.client_id()}, {"Username", username}});
            const std::string code = server.mailed_code("guess@new.example", "confirm_sign_up");
            // Picks a guess that is sure to differ from the real code.
            const std::string wrong = code == "000000" ? "111111" : "000000";
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(confirm(wrong).body["code"], "CODE_MISMATCH");
            }
        }
        server.identity("ResendConfirmationCode",
                        {{"ClientId", server.client_id()}, {"Username", username}});
        // Even the correct, freshly mailed code is refused, since failures against earlier codes
        // still count.
        EXPECT_EQ(confirm(server.mailed_code("guess@new.example", "confirm_sign_up")).body["code"],
                  "LIMIT_EXCEEDED");
    }
}

} // namespace
