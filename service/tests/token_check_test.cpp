#include "core/clock.h"
#include "service/identity/token_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {
using korvel::service::TokenService;
using nlohmann::json;

json id_claims(std::int64_t expires) {
    return {{"iss", "https://pool.example/pool"},
            {"aud", "client"},
            {"token_use", "id"},
            {"exp", expires},
            {"sub", "user-1"},
            {"custom:user_id", "user-1"}};
}

// A token's signature is checked once and remembered; what depends on the time or on the call
// must still be decided on every call.
TEST(TokenCheck, ARememberedTokenIsStillRefusedOnceExpiredOrUsedForTheWrongPurpose) {
    const TokenService tokens(std::nullopt, "https://pool.example/pool", "client");
    const std::int64_t expires = korvel::clock::now_s() + 2;
    const std::string token = tokens.sign(id_claims(expires));

    const auto claims = tokens.verify(token, "id");
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->value("custom:user_id", ""), "user-1");
    EXPECT_TRUE(tokens.verify(token, "id")) << "the second check answers the same";
    EXPECT_FALSE(tokens.verify(token, "access"));

    // The remembered token may not outlive its expiry.
    while (korvel::clock::now_s() < expires) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(tokens.verify(token, "id"));
}
} // namespace
