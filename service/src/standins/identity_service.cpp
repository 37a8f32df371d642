#include "standins/identity_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/text.h"
#include "service/identity/password.h"
#include "store/identity_store.h"
#include "store/user_store.h"

#include <algorithm>

namespace korvel::standins {

namespace password = service::password;

using store::AccountStatus;
using store::Connection;
using store::User;
namespace ids = store::identity_store;

namespace {
// A refresh session lasts 30 days, that is 2,592,000 seconds from sign-in.
constexpr std::int64_t refresh_lifetime_s = 30 * 24 * 3600;
// A NEW_PASSWORD_REQUIRED session must be answered within 180 seconds.
constexpr std::int64_t challenge_lifetime_s = 180;
// A temporary password is refused 7 days (604,800 s) after password_set_at.
constexpr std::int64_t temporary_password_lifetime_s = 7 * 24 * 3600;
// Once a stored code has 5 counted wrong attempts, check_code refuses it even if the code is
// right.
constexpr int code_attempts = 5;
// The same message is used for an unknown name, a wrong password, a throttled attempt and a
// vanished account, so a refusal reveals none of these.
const char* incorrect = "Incorrect username or password.";

// A parameter that is missing, not a string, or an empty string is reported the same way, as
// missing. A non-object container is reported the same way too.
std::string text_parameter(const json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string() ||
        object[key].get_ref<const std::string&>().empty()) {
        throw IdentityError("InvalidParameterException",
                            std::string("Missing required parameter ") + key);
    }
    return object[key].get<std::string>();
}

// "a***@e***" as the pool shows where a code went; also for accounts that do not exist.
json delivery_to(const std::string& address) {
    const auto at = address.find('@');
    const std::string local = at == std::string::npos ? address : address.substr(0, at);
    const std::string domain = at == std::string::npos ? "e" : address.substr(at + 1);
    return {{"CodeDeliveryDetails",
             {{"AttributeName", "email"},
              {"DeliveryMedium", "EMAIL"},
              {"Destination", text::first_characters(local, 1) + "***@" +
                                  text::first_characters(domain, 1) + "***"}}}};
}

json authentication_result(const IdentityService::Tokens& tokens) {
    json result = {{"AccessToken", tokens.access_token},
                   {"ExpiresIn", IdentityService::token_lifetime_s},
                   {"IdToken", tokens.id_token},
                   {"TokenType", "Bearer"}};
    // Renewal returns an empty refresh token, so the refresh flow answers without a RefreshToken
    // field.
    if (!tokens.refresh_token.empty()) {
        result["RefreshToken"] = tokens.refresh_token;
    }
    return {{"AuthenticationResult", result}, {"ChallengeParameters", json::object()}};
}

void require_policy(const std::string& password) {
    // An empty failure text means the password passes the policy.
    const auto failure = password::policy_failure(password);
    if (!failure.empty()) {
        throw IdentityError("InvalidPasswordException",
                            "Password does not conform to policy: " + failure);
    }
}
} // namespace

// The body must be an object and the client is checked before the operation name. So a wrong
// ClientId gives ResourceNotFoundException even for an unsupported operation.
json IdentityService::call(const std::string& operation, const json& request) {
    if (!request.is_object()) {
        throw IdentityError("SerializationException", "Request body must be a JSON object");
    }
    check_client(request);
    if (operation == "InitiateAuth") {
        return initiate_auth(request);
    }
    if (operation == "RespondToAuthChallenge") {
        return respond_to_challenge(request);
    }
    if (operation == "ForgotPassword") {
        return forgot_password(request);
    }
    if (operation == "ConfirmForgotPassword") {
        return confirm_forgot_password(request);
    }
    if (operation == "ResendConfirmationCode") {
        return resend_confirmation_code(request);
    }
    if (operation == "RevokeToken") {
        return revoke_token(request);
    }
    throw IdentityError("UnknownOperationException", "Unsupported operation " + operation);
}

void IdentityService::check_client(const json& request) const {
    if (text_parameter(request, "ClientId") != context_.settings.client_id) {
        throw IdentityError("ResourceNotFoundException", "User pool client does not exist.");
    }
}

json IdentityService::initiate_auth(const json& request) {
    const std::string flow = text_parameter(request, "AuthFlow");
    // A missing AuthParameters becomes an empty object, so the absent USERNAME or REFRESH_TOKEN is
    // reported by text_parameter instead of failing on a null.
    const json parameters = request.value("AuthParameters", json::object());
    if (flow == "USER_PASSWORD_AUTH") {
        return password_auth(parameters);
    }
    // Both flow spellings lead to the same renewal.
    if (flow == "REFRESH_TOKEN_AUTH" || flow == "REFRESH_TOKEN") {
        const Tokens tokens = renew(text_parameter(parameters, "REFRESH_TOKEN"));
        return authentication_result(tokens);
    }
    throw IdentityError("InvalidParameterException",
                        flow + " flow is not enabled for this client.");
}

json IdentityService::password_auth(const json& parameters) {
    const std::string login = text_parameter(parameters, "USERNAME");
    const std::string secret = text_parameter(parameters, "PASSWORD");
    const auto now = clock::now_s();
    // Lower-casing makes "Alice" and "alice" share one throttle entry.
    const std::string key = account_key(login);
    // A throttled attempt reads like a wrong password, for known and unknown names alike.
    if (password_throttle_.wait_s(key, now) > 0) {
        throw IdentityError("NotAuthorizedException", incorrect);
    }
    // The lookup uses a read transaction, so the slow check below runs with no write lock held.
    auto user =
        context_.db.read([&](Connection& c) { return store::user_store::find_by_login(c, login); });
    if (!user) {
        // An unknown name still goes through a password call and is counted as a failure, like a
        // wrong password.
        password::verify_nothing(secret);
        password_throttle_.failed(key, now);
        throw IdentityError("NotAuthorizedException", incorrect);
    }
    // Checked outside the write lock: the hash is slow on purpose.
    const bool matches = password::verify(user->password_hash, secret);
    if (!matches) {
        password_throttle_.failed(key, now);
        throw IdentityError("NotAuthorizedException", incorrect);
    }
    // Success is reported to the throttle before the account state is checked, so a right password
    // for a disabled or unconfirmed account does not add to the failures.
    password_throttle_.succeeded(key);
    return context_.db.write([&](Connection& c) -> json {
        // The row is read again inside the write transaction. The status checks then use the
        // account as it is now, not as it was before the slow hash check.
        auto current = store::user_store::find(c, user->aggregate_id);
        if (!current) {
            throw IdentityError("NotAuthorizedException", incorrect);
        }
        if (!current->active) {
            throw IdentityError("NotAuthorizedException", "User is disabled.");
        }
        if (current->account_status == AccountStatus::unconfirmed) {
            throw IdentityError("UserNotConfirmedException", "User is not confirmed.");
        }
        if (current->account_status == AccountStatus::force_change_password) {
            // For example, a temporary password set at T is refused once now exceeds T + 604800.
            if (current->password_set_at + temporary_password_lifetime_s < now) {
                throw IdentityError(
                    "NotAuthorizedException",
                    "Temporary password has expired and must be reset by an administrator.");
            }
            // The client gets the random session. Only its hash is stored, with an expiry of now +
            // 180.
            const std::string session = crypto::random_token(48);
            ids::put_challenge(c, crypto::sha256_hex(session), current->aggregate_id,
                               now + challenge_lifetime_s);
            // ChallengeParameters values are strings, so the attributes are JSON-encoded text
            // produced by dump.
            return {{"ChallengeName", "NEW_PASSWORD_REQUIRED"},
                    {"Session", session},
                    {"ChallengeParameters",
                     {{"USER_ID_FOR_SRP", current->name},
                      {"requiredAttributes", "[]"},
                      {"userAttributes",
                       json{{"email", current->email}, {"email_verified", "true"}}.dump()}}}};
        }
        const Tokens tokens = start_session(c, *current);
        return authentication_result(tokens);
    });
}

json IdentityService::respond_to_challenge(const json& request) {
    if (text_parameter(request, "ChallengeName") != "NEW_PASSWORD_REQUIRED") {
        throw IdentityError("InvalidParameterException", "Unsupported challenge");
    }
    const std::string session = text_parameter(request, "Session");
    const json responses = request.value("ChallengeResponses", json::object());
    const std::string username = text_parameter(responses, "USERNAME");
    const std::string new_password = text_parameter(responses, "NEW_PASSWORD");
    // The policy check and the slow hash run before the transaction. A rejected password therefore
    // leaves the challenge untouched, and the hash holds no lock.
    require_policy(new_password);
    const std::string new_hash = password::hash(new_password);
    return context_.db.write([&](Connection& c) -> json {
        const auto now = clock::now_s();
        const auto user_id = ids::take_challenge(c, crypto::sha256_hex(session), now);
        auto user = user_id ? store::user_store::find(c, *user_id) : std::nullopt;
        // USERNAME may be either the account name or its email. The account must still be in
        // force_change_password, or the session is refused.
        if (!user || (username != user->name && username != user->email) ||
            user->account_status != AccountStatus::force_change_password) {
            throw IdentityError("NotAuthorizedException",
                                "Invalid session for the user, session is expired.");
        }
        user->password_hash = new_hash;
        // The account becomes confirmed and password_set_at restarts, so the temporary-password
        // expiry no longer applies.
        user->account_status = AccountStatus::confirmed;
        user->password_set_at = now;
        user->updated_at = clock::iso8601(clock::now_ms());
        store::user_store::update(c, *user);
        const Tokens tokens = start_session(c, *user);
        return authentication_result(tokens);
    });
}

std::string IdentityService::account_key(const std::string& login) {
    // Lower-casing works byte by byte through std::tolower.
    std::string lower = login;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Each mail sent counts, so codes cannot be asked for as fast as they can be guessed.
void IdentityService::count_mail_request(const std::string& login) {
    const std::string key = account_key(login);
    const auto now = clock::now_s();
    if (mail_throttle_.wait_s(key, now) > 0) {
        throw IdentityError("LimitExceededException",
                            "Attempt limit exceeded, please try after some time.");
    }
    // A request counts as soon as it passes the wait check, whether or not any mail is sent. There
    // is no success call for this throttle.
    mail_throttle_.failed(key, now);
}

json IdentityService::forgot_password(const json& request) {
    const std::string login = text_parameter(request, "Username");
    count_mail_request(login);
    return context_.db.write([&](Connection& c) {
        auto user = store::user_store::find_by_login(c, login);
        // Unknown, disabled and unconfirmed accounts get the same answer shape, masked from the
        // name they asked with. No code is sent to them.
        if (!user || !user->active || user->account_status == AccountStatus::unconfirmed) {
            return delivery_to(login);
        }
        send_code(c, *user, "reset_password");
        return delivery_to(user->email);
    });
}

json IdentityService::confirm_forgot_password(const json& request) {
    const std::string login = text_parameter(request, "Username");
    const std::string code = text_parameter(request, "ConfirmationCode");
    const std::string new_password = text_parameter(request, "Password");
    require_policy(new_password);
    // The new hash is computed before the transaction, so the write lock is not held during the
    // slow hash.
    const std::string new_hash = password::hash(new_password);
    // Wrong codes must stay counted, so refusals are thrown after the transaction commits.
    const CodeCheck outcome = context_.db.write([&](Connection& c) {
        auto user = store::user_store::find_by_login(c, login);
        if (!user) {
            // An unknown login reads as a wrong code.
            return CodeCheck::mismatch;
        }
        const CodeCheck check = check_code(c, user->aggregate_id, "reset_password", code);
        if (check != CodeCheck::accepted) {
            return check;
        }
        const auto now = clock::now_s();
        user->password_hash = new_hash;
        user->account_status = AccountStatus::confirmed;
        user->password_set_at = now;
        user->updated_at = clock::iso8601(clock::now_ms());
        store::user_store::update(c, *user);
        // Whoever knew the old password loses the sessions they opened with it.
        ids::revoke_user_sessions(c, user->aggregate_id, now);
        return check;
    });
    // A thrown error inside the write would roll back the attempt counters, so each outcome is
    // turned into its error only here.
    switch (outcome) {
    case CodeCheck::mismatch:
        throw IdentityError("CodeMismatchException",
                            "Invalid verification code provided, please try again.");
    case CodeCheck::expired:
        throw IdentityError("ExpiredCodeException",
                            "Invalid code provided, please request a code again.");
    case CodeCheck::too_many_attempts:
        throw IdentityError("LimitExceededException",
                            "Attempt limit exceeded, please try after some time.");
    case CodeCheck::accepted:
        break;
    }
    return json::object();
}

json IdentityService::resend_confirmation_code(const json& request) {
    const std::string login = text_parameter(request, "Username");
    count_mail_request(login);
    return context_.db.write([&](Connection& c) {
        auto user = store::user_store::find_by_login(c, login);
        // Only unconfirmed accounts get a sign-up code. Every other case answers as if one had
        // been sent.
        if (!user || user->account_status != AccountStatus::unconfirmed) {
            return delivery_to(login);
        }
        send_code(c, *user, "confirm_sign_up");
        return delivery_to(user->email);
    });
}

json IdentityService::revoke_token(const json& request) {
    revoke(text_parameter(request, "Token"));
    return json::object();
}

// An unknown token is ignored, so RevokeToken answers {} either way. Revocation goes by
// origin_jti, which covers the whole session, not one token.
void IdentityService::revoke(const std::string& refresh_token) {
    context_.db.write([&](Connection& c) {
        if (auto session = ids::session_by_refresh_hash(c, crypto::sha256_hex(refresh_token))) {
            ids::revoke_session(c, session->origin_jti, clock::now_s());
        }
    });
}

IdentityService::Tokens IdentityService::start_session(Connection& c, const User& user) {
    const auto now = clock::now_s();
    // origin_jti ties the id, access and refresh tokens of one sign-in to one stored session row.
    const std::string origin_jti = crypto::uuid4();
    Tokens tokens{id_token(user, origin_jti, now), access_token(user, origin_jti, now),
                  crypto::random_token(64)};
    // The session row starts unrevoked and expires 30 days after now. Only the refresh token's
    // hash is stored.
    ids::insert_session(c, {origin_jti, user.aggregate_id, now + refresh_lifetime_s, false},
                        crypto::sha256_hex(tokens.refresh_token), now);
    return tokens;
}

IdentityService::Tokens IdentityService::renew(const std::string& refresh_token) {
    // Renewal only reads, so the refresh token and its session expiry stay the same. The new
    // tokens keep the session's origin_jti, so revoking the session also covers them.
    return context_.db.read([&](Connection& c) {
        const auto now = clock::now_s();
        const auto session = ids::session_by_refresh_hash(c, crypto::sha256_hex(refresh_token));
        // Unknown and expired tokens get the same message. Revocation is reported only for a token
        // that is otherwise current.
        if (!session || session->expires_at <= now) {
            throw IdentityError("NotAuthorizedException", "Invalid Refresh Token");
        }
        if (session->revoked) {
            throw IdentityError("NotAuthorizedException", "Refresh Token has been revoked");
        }
        const auto user = store::user_store::find(c, session->user_id);
        if (!user || !user->active) {
            throw IdentityError("NotAuthorizedException", "User is disabled.");
        }
        return Tokens{id_token(*user, session->origin_jti, now),
                      access_token(*user, session->origin_jti, now),
                      {}};
    });
}

std::string IdentityService::id_token(const User& user, const std::string& origin_jti,
                                      std::int64_t now) const {
    // auth_time is the time of this issue, so a renewal moves it forward. event_id and jti are
    // fresh for each token. The id and access tokens both expire token_lifetime_s after now.
    return context_.tokens.sign({{"sub", user.aggregate_id},
                                 {"email_verified", true},
                                 {"iss", context_.tokens.issuer()},
                                 {"cognito:username", user.name},
                                 {"origin_jti", origin_jti},
                                 {"aud", context_.settings.client_id},
                                 {"event_id", crypto::uuid4()},
                                 {"token_use", "id"},
                                 {"auth_time", now},
                                 {"exp", now + token_lifetime_s},
                                 {"iat", now},
                                 {"jti", crypto::uuid4()},
                                 {"email", user.email},
                                 {"custom:user_id", user.aggregate_id},
                                 {"custom:tenant_id", user.tenant_id},
                                 {"custom:role", store::kRoleText.text(user.role)}});
}

std::string IdentityService::access_token(const User& user, const std::string& origin_jti,
                                          std::int64_t now) const {
    return context_.tokens.sign({{"sub", user.aggregate_id},
                                 {"iss", context_.tokens.issuer()},
                                 {"client_id", context_.settings.client_id},
                                 {"origin_jti", origin_jti},
                                 {"event_id", crypto::uuid4()},
                                 {"token_use", "access"},
                                 {"scope", "aws.cognito.signin.user.admin"},
                                 {"auth_time", now},
                                 {"exp", now + token_lifetime_s},
                                 {"iat", now},
                                 {"jti", crypto::uuid4()},
                                 {"username", user.name}});
}

// A code is checked in this order: throttle wait, stored code present, attempt count, expiry, then
// a constant-time hash match. An expired code is deleted. A wrong code raises both the stored
// attempt count and the per-account throttle. A right code resets the throttle and deletes the
// code, so each code works once. For example, after a fifth wrong guess a sixth call returns
// too_many_attempts even with the right code.
service::UserPool::CodeCheck IdentityService::check_code(Connection& c, const std::string& user_id,
                                                         const std::string& purpose,
                                                         const std::string& code) {
    // Wrong codes count per account across codes: a new code does not buy new guesses.
    const std::string& key = user_id;
    const auto now = clock::now_s();
    if (code_throttle_.wait_s(key, now) > 0) {
        return CodeCheck::too_many_attempts;
    }
    const auto stored = ids::code(c, user_id, purpose);
    if (!stored) {
        return CodeCheck::expired;
    }
    if (stored->attempts >= code_attempts) {
        return CodeCheck::too_many_attempts;
    }
    if (stored->expires_at <= clock::now_s()) {
        ids::delete_code(c, user_id, purpose);
        return CodeCheck::expired;
    }
    // The hash covers user_id + ":" + code, matching the value written by send_code, so the same
    // six digits hash differently for each account.
    if (!crypto::equal_constant_time(stored->code_hash, crypto::sha256_hex(user_id + ":" + code))) {
        ids::count_code_attempt(c, user_id, purpose);
        code_throttle_.failed(key, now);
        return CodeCheck::mismatch;
    }
    code_throttle_.succeeded(key);
    ids::delete_code(c, user_id, purpose);
    return CodeCheck::accepted;
}

void IdentityService::send_code(Connection& c, const User& user, const std::string& purpose) {
    // The code is six random digits. A reset code lives 3600 s and a sign-up code 86,400 s. Only
    // its salted hash is stored, and the plain code goes to the outbox with the account's email
    // and purpose.
    const std::string code = crypto::random_digits(6);
    const std::int64_t lifetime = purpose == "reset_password" ? 3600 : 24 * 3600;
    ids::put_code(c, user.aggregate_id, purpose, crypto::sha256_hex(user.aggregate_id + ":" + code),
                  clock::now_s() + lifetime);
    outbox_.send(user.email, purpose, code);
}

} // namespace korvel::standins
