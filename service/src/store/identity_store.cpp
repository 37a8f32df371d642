/*
 * Stores and reads the server-side records of sign-in: refresh sessions, one-time codes per user
 * and purpose, single-use challenges, pending authorization requests and authorization codes, each
 * found by a hash the caller passes in. Every function works on a Connection the caller already
 * holds, so it runs inside the transaction that caller opened through Database::read or write;
 * none begins or commits one itself. The current time arrives as `now` instead of being read here,
 * so expiry checks and stamps follow the caller's clock. The two session lookups share
 * read_session, which turns their first row into a Session.
 */
#include "store/identity_store.h"

namespace korvel::store::identity_store {

namespace {
// Only the first row is read. `revoked` is derived from whether column 3 (revoked_at) is NULL, so
// the revocation time itself is dropped. The column order must match the SELECTs of both session
// lookups.
std::optional<Session> read_session(Statement rows) {
    if (!rows.step()) {
        return std::nullopt;
    }
    return Session{rows.text(0), rows.text(1), rows.integer(2), !rows.is_null(3)};
}
} // namespace

void insert_session(Connection& c, const Session& s, const std::string& refresh_token_hash,
                    std::int64_t now) {
    // The Session's `revoked` flag is not written; only the five listed columns are set.
    c.execute(
        "INSERT INTO sessions (origin_jti, user_id, refresh_token_hash, created_at, expires_at) "
        "VALUES (?, ?, ?, ?, ?)",
        s.origin_jti, s.user_id, refresh_token_hash, now, s.expires_at);
}

std::optional<Session> session_by_refresh_hash(Connection& c,
                                               const std::string& refresh_token_hash) {
    return read_session(c.query("SELECT origin_jti, user_id, expires_at, revoked_at FROM sessions "
                                "WHERE refresh_token_hash = ?",
                                refresh_token_hash));
}

std::optional<Session> session_by_jti(Connection& c, const std::string& origin_jti) {
    return read_session(c.query(
        "SELECT origin_jti, user_id, expires_at, revoked_at FROM sessions WHERE origin_jti = ?",
        origin_jti));
}

// The `revoked_at IS NULL` condition keeps the first revocation time when a session is revoked
// twice, and an unknown jti changes no row.
void revoke_session(Connection& c, const std::string& origin_jti, std::int64_t now) {
    c.execute("UPDATE sessions SET revoked_at = ? WHERE origin_jti = ? AND revoked_at IS NULL", now,
              origin_jti);
}

// Same rule as revoke_session, applied to every still-active session of the user at once.
void revoke_user_sessions(Connection& c, const std::string& user_id, std::int64_t now) {
    c.execute("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL", now,
              user_id);
}

void put_code(Connection& c, const std::string& user_id, const std::string& purpose,
              const std::string& code_hash, std::int64_t expires_at) {
    // Attempts restart at 0 each time a code is put; with OR REPLACE, a row clashing on a unique
    // key is replaced instead of failing.
    c.execute(
        "INSERT OR REPLACE INTO one_time_codes (user_id, purpose, code_hash, expires_at, attempts) "
        "VALUES (?, ?, ?, ?, 0)",
        user_id, purpose, code_hash, expires_at);
}

std::optional<OneTimeCode> code(Connection& c, const std::string& user_id,
                                const std::string& purpose) {
    auto row = c.query("SELECT code_hash, expires_at, attempts FROM one_time_codes "
                       "WHERE user_id = ? AND purpose = ?",
                       user_id, purpose);
    if (!row.step()) {
        return std::nullopt;
    }
    // The attempts count is read as a 64-bit integer and narrowed to int.
    return OneTimeCode{row.text(0), row.integer(1), static_cast<int>(row.integer(2))};
}

void count_code_attempt(Connection& c, const std::string& user_id, const std::string& purpose) {
    // The increment happens inside SQL, so no read-modify-write copy of the count is kept; with no
    // matching row nothing changes.
    c.execute("UPDATE one_time_codes SET attempts = attempts + 1 WHERE user_id = ? AND purpose = ?",
              user_id, purpose);
}

void delete_code(Connection& c, const std::string& user_id, const std::string& purpose) {
    c.execute("DELETE FROM one_time_codes WHERE user_id = ? AND purpose = ?", user_id, purpose);
}

void put_challenge(Connection& c, const std::string& session_hash, const std::string& user_id,
                   std::int64_t expires_at) {
    c.execute("INSERT INTO auth_challenges (session_hash, user_id, expires_at) VALUES (?, ?, ?)",
              session_hash, user_id, expires_at);
}

// Used once: the match is read, then removed whether or not it was still valid. The same DELETE
// also sweeps every expired challenge of any session. Example: now = 100 and expires_at = 100
// returns nullopt, because 100 > 100 fails, and the row is deleted.
std::optional<std::string> take_challenge(Connection& c, const std::string& session_hash,
                                          std::int64_t now) {
    std::optional<std::string> user_id;
    {
        // The query lives in its own scope so its Statement is reset before the DELETE runs on the
        // same connection and table.
        auto row =
            c.query("SELECT user_id FROM auth_challenges WHERE session_hash = ? AND expires_at > ?",
                    session_hash, now);
        if (row.step()) {
            user_id = row.text(0);
        }
    }
    c.execute("DELETE FROM auth_challenges WHERE session_hash = ? OR expires_at <= ?", session_hash,
              now);
    return user_id;
}

void put_authorization_request(Connection& c, const std::string& id_hash,
                               const AuthorizationRequest& r) {
    c.execute("INSERT INTO authorization_requests (id_hash, redirect_uri, state, code_challenge, "
              "provider, "
              "scope, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
              id_hash, r.redirect_uri, r.state, r.code_challenge, r.provider, r.scope,
              r.expires_at);
}

std::optional<AuthorizationRequest> authorization_request(Connection& c, const std::string& id_hash,
                                                          std::int64_t now) {
    // An expired request reads as absent but stays in the table; delete_authorization_request
    // removes it.
    auto row = c.query("SELECT redirect_uri, state, code_challenge, provider, scope, expires_at "
                       "FROM authorization_requests WHERE id_hash = ? AND expires_at > ?",
                       id_hash, now);
    if (!row.step()) {
        return std::nullopt;
    }
    return AuthorizationRequest{row.text(0), row.text(1), row.text(2),
                                row.text(3), row.text(4), row.integer(5)};
}

void delete_authorization_request(Connection& c, const std::string& id_hash) {
    c.execute("DELETE FROM authorization_requests WHERE id_hash = ?", id_hash);
}

void put_authorization_code(Connection& c, const std::string& code_hash,
                            const AuthorizationCode& a) {
    c.execute("INSERT INTO authorization_codes (code_hash, user_id, redirect_uri, code_challenge, "
              "expires_at) VALUES (?, ?, ?, ?, ?)",
              code_hash, a.user_id, a.redirect_uri, a.code_challenge, a.expires_at);
}

std::optional<AuthorizationCode> authorization_code(Connection& c, const std::string& code_hash) {
    auto row =
        c.query("SELECT user_id, redirect_uri, code_challenge, expires_at, used_at, origin_jti "
                "FROM authorization_codes WHERE code_hash = ?",
                code_hash);
    if (!row.step()) {
        return std::nullopt;
    }
    // used_at starts empty and is filled below only when column 4 is not NULL; origin_jti comes
    // back as nullopt for NULL.
    AuthorizationCode a{row.text(0),    row.text(1),  row.text(2),
                        row.integer(3), std::nullopt, row.optional_text(5)};
    if (!row.is_null(4)) {
        a.used_at = row.integer(4);
    }
    return a;
}

void mark_code_used(Connection& c, const std::string& code_hash, std::int64_t now,
                    const std::optional<std::string>& origin_jti) {
    // An empty origin_jti binds SQL NULL through the optional overload of bind.
    c.execute("UPDATE authorization_codes SET used_at = ?, origin_jti = ? WHERE code_hash = ?", now,
              origin_jti, code_hash);
}

} // namespace korvel::store::identity_store
