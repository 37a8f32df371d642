/*
 * Declares the records and functions of identity_store, grouped by what they hold: sessions,
 * one-time codes, challenges, authorization requests and authorization codes. Callers pass an open
 * Connection and, where expiry matters, the current time as an integer in the same unit the
 * records keep in expires_at.
 */
#pragma once

#include "store/database.h"

#include <cstdint>
#include <optional>
#include <string>

// Everything here is looked up by the SHA-256 digest of the secret the client holds.
namespace korvel::store::identity_store {

// The row as the session lookups return it; `revoked` is true when the stored row has a revocation
// time.
struct Session {
    std::string origin_jti;
    std::string user_id;
    // Returned as stored: the session lookups do not compare it with the current time, so the
    // caller must.
    std::int64_t expires_at = 0;
    bool revoked = false;
};

void insert_session(Connection& c, const Session& session, const std::string& refresh_token_hash,
                    std::int64_t now);
std::optional<Session> session_by_refresh_hash(Connection& c,
                                               const std::string& refresh_token_hash);
std::optional<Session> session_by_jti(Connection& c, const std::string& origin_jti);
void revoke_session(Connection& c, const std::string& origin_jti, std::int64_t now);
void revoke_user_sessions(Connection& c, const std::string& user_id, std::int64_t now);

struct OneTimeCode {
    std::string code_hash;
    std::int64_t expires_at = 0;
    // Starts at 0 on put_code and grows by one per count_code_attempt.
    int attempts = 0;
};

void put_code(Connection& c, const std::string& user_id, const std::string& purpose,
              const std::string& code_hash, std::int64_t expires_at);
std::optional<OneTimeCode> code(Connection& c, const std::string& user_id,
                                const std::string& purpose);
void count_code_attempt(Connection& c, const std::string& user_id, const std::string& purpose);
void delete_code(Connection& c, const std::string& user_id, const std::string& purpose);

void put_challenge(Connection& c, const std::string& session_hash, const std::string& user_id,
                   std::int64_t expires_at);
// Takes the challenge: it can be answered once.
std::optional<std::string> take_challenge(Connection& c, const std::string& session_hash,
                                          std::int64_t now);

// Returned by authorization_request only while expires_at is later than the `now` passed in.
struct AuthorizationRequest {
    std::string redirect_uri;
    std::string state;
    std::string code_challenge;
    std::string provider;
    std::string scope;
    std::int64_t expires_at = 0;
};

void put_authorization_request(Connection& c, const std::string& id_hash,
                               const AuthorizationRequest& r);
std::optional<AuthorizationRequest> authorization_request(Connection& c, const std::string& id_hash,
                                                          std::int64_t now);
void delete_authorization_request(Connection& c, const std::string& id_hash);

struct AuthorizationCode {
    std::string user_id;
    std::string redirect_uri;
    std::string code_challenge;
    // authorization_code does not compare this with the current time; the caller does.
    std::int64_t expires_at = 0;
    // Empty until mark_code_used stamps it, which also sets origin_jti.
    std::optional<std::int64_t> used_at;
    std::optional<std::string> origin_jti;
};

void put_authorization_code(Connection& c, const std::string& code_hash,
                            const AuthorizationCode& code);
std::optional<AuthorizationCode> authorization_code(Connection& c, const std::string& code_hash);
void mark_code_used(Connection& c, const std::string& code_hash, std::int64_t now,
                    const std::optional<std::string>& origin_jti);

} // namespace korvel::store::identity_store
