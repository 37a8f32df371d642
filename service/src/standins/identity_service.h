#pragma once

#include "service/context.h"
#include "service/outside_systems.h"
#include "standins/attempt_throttle.h"
#include "standins/outbox.h"
#include "store/user_record.h"

namespace korvel::standins {

using service::Context;
using nlohmann::json;

// The user-pool operations the client calls, in the pool's own JSON protocol.
// Failures throw IdentityError with the pool's exception names.
class IdentityService : public service::UserPool {
public:
    IdentityService(Context& context, Outbox& outbox) : context_(context), outbox_(outbox) {}

    json call(const std::string& operation, const json& request);

    // A new session: ID, access and refresh token (the tokens of the pool's token endpoint).
    struct Tokens {
        std::string id_token;
        std::string access_token;
        std::string refresh_token;
    };
    Tokens start_session(store::Connection& c, const store::User& user);
    // New ID and access tokens for a refresh token; throws IdentityError NotAuthorizedException.
    Tokens renew(const std::string& refresh_token);
    void revoke(const std::string& refresh_token);

    // Codes are single use and die after five wrong tries.
    CodeCheck check_code(store::Connection& c, const std::string& user_id,
                         const std::string& purpose, const std::string& code) override;
    void send_code(store::Connection& c, const store::User& user,
                   const std::string& purpose) override;

    static constexpr int token_lifetime_s = 3600;

    // Password checks of every sign-in path share one throttle per account name.
    AttemptThrottle& password_throttle() { return password_throttle_; }
    static std::string account_key(const std::string& login);

private:
    json initiate_auth(const json& request);
    json password_auth(const json& parameters);
    json respond_to_challenge(const json& request);
    json forgot_password(const json& request);
    json confirm_forgot_password(const json& request);
    json resend_confirmation_code(const json& request);
    json revoke_token(const json& request);

    std::string id_token(const store::User& user, const std::string& origin_jti,
                         std::int64_t now) const;
    std::string access_token(const store::User& user, const std::string& origin_jti,
                             std::int64_t now) const;
    void check_client(const json& request) const;
    // Refuses with LimitExceededException while `login` asks for mail too often.
    void count_mail_request(const std::string& login);

    Context& context_;
    Outbox& outbox_;
    AttemptThrottle password_throttle_{5};
    // Two codes' worth of wrong guesses before the delays start.
    AttemptThrottle code_throttle_{10};
    AttemptThrottle mail_throttle_{5};
};

} // namespace korvel::standins
