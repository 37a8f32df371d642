/*
 * Plays the hosted sign-in side of an OAuth authorization-code flow with PKCE. authorize checks
 * the client, redirect URI, response type, S256 challenge, scopes and provider, stores the request
 * under the SHA-256 of a random id, and shows the sign-in form. provider_response checks the
 * form's password against the user store, then trades the request for a one-time code stored the
 * same hashed way. token redeems that code once, or renews a refresh token through identity_, and
 * logout only redirects to a registered URI. Each step reads what the step before left in
 * identity_store, so the steps must run in this order.
 */
#include "standins/hosted_sign_in_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "service/identity/password.h"
#include "store/identity_store.h"
#include "store/tenant_store.h"
#include "store/user_store.h"

#include <httplib.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace korvel::standins {

namespace password = service::password;

using store::Connection;
namespace ids = store::identity_store;

namespace {
// Request ids are stored with 600 s to live and codes with 300 s.
constexpr std::int64_t request_lifetime_s = 600;
constexpr std::int64_t code_lifetime_s = 300;

// A missing key reads as empty, so every check below treats an absent value and an empty one
// alike.
std::string param(const HostedSignInService::Params& params, const std::string& key) {
    const auto found = params.find(key);
    return found == params.end() ? std::string() : found->second;
}

// Escapes the five HTML-special characters, so the text can go into element content and into
// double- or single-quoted attributes.
std::string escape_html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The Answer fields are status, content type, body and Location; only redirects set the last one.
HostedSignInService::Answer error_page(int status, const std::string& error) {
    return {status, "text/html; charset=utf-8",
            "<!doctype html><html><head><title>Sign-in error</title></head><body><h1>An error was "
            "encountered "
            "with the requested page.</h1><p id=\"error\">" +
                escape_html(error) + "</p></body></html>",
            ""};
}

std::string with_query(const std::string& uri,
                       const std::vector<std::pair<std::string, std::string>>& values) {
    // Chooses ? or & by whether the URI already has a query: "/cb" with code=abc gives
    // "/cb?code=abc", and "/cb?a=1" gives "/cb?a=1&code=abc". Values are encoded; keys are not.
    std::string out = uri + (uri.find('?') == std::string::npos ? "?" : "&");
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += (i ? "&" : "") + values[i].first + "=" +
               httplib::detail::encode_query_param(values[i].second);
    }
    return out;
}

HostedSignInService::Answer redirect(const std::string& location) {
    return {302, "text/plain", "", location};
}

HostedSignInService::Answer token_error(const std::string& error, int status = 400) {
    return {status, "application/json", json{{"error", error}}.dump(), ""};
}
} // namespace

HostedSignInService::Answer HostedSignInService::authorize(const Params& query) {
    const auto& settings = context_.settings;
    // Until client_id and redirect_uri are known to be good, an error is shown as a page, since
    // nothing is redirected to an unchecked URI. From then on, refuse sends errors back to the
    // client by redirect.
    if (param(query, "client_id") != settings.client_id) {
        return error_page(400, "invalid_request: unknown client_id");
    }
    const std::string redirect_uri = param(query, "redirect_uri");
    if (std::find(settings.sign_in_redirects.begin(), settings.sign_in_redirects.end(),
                  redirect_uri) == settings.sign_in_redirects.end()) {
        return error_page(400, "redirect_mismatch");
    }
    const std::string state = param(query, "state");
    auto refuse = [&](const std::string& error, const std::string& description) {
        std::vector<std::pair<std::string, std::string>> values = {
            {"error_description", description}, {"error", error}};
        // state is echoed back only when the client sent one.
        if (!state.empty()) {
            values.emplace_back("state", state);
        }
        return redirect(with_query(redirect_uri, values));
    };
    if (param(query, "response_type") != "code") {
        return refuse("unsupported_response_type", "response_type must be code");
    }
    const std::string challenge = param(query, "code_challenge");
    // 43 base64url characters is the length of an unpadded SHA-256 digest, the form an S256
    // challenge takes.
    if (param(query, "code_challenge_method") != "S256" ||
        !std::regex_match(challenge, std::regex("^[A-Za-z0-9_-]{43}$"))) {
        return refuse("invalid_request", "PKCE with code_challenge_method S256 is required");
    }
    // Scopes are split on whitespace; an empty scope list passes.
    std::istringstream scopes(param(query, "scope"));
    for (std::string scope; scopes >> scope;) {
        if (scope != "openid" && scope != "email" && scope != "profile" &&
            scope != "aws.cognito.signin.user.admin") {
            return refuse("invalid_scope", "unknown scope " + scope);
        }
    }
    const std::string provider = param(query, "identity_provider");
    // A provider counts as configured when at least one tenant uses it; an empty provider is
    // refused without a database read.
    const bool configured = !provider.empty() && context_.db.read([&](Connection& c) {
        return !store::tenant_store::tenants_of_provider(c, provider).empty();
    });
    if (!configured) {
        return refuse("invalid_request", "identity_provider is not configured for this client");
    }
    // Only the hash of the request id is stored; the clear id travels in the form's hidden field.
    const std::string request_id = crypto::random_token();
    context_.db.write([&](Connection& c) {
        ids::put_authorization_request(c, crypto::sha256_hex(request_id),
                                       {redirect_uri, state, challenge, provider,
                                        param(query, "scope"),
                                        clock::now_s() + request_lifetime_s});
    });
    return sign_in_page(request_id, state, provider, "");
}

HostedSignInService::Answer HostedSignInService::sign_in_page(const std::string& request_id,
                                                              const std::string& state,
                                                              const std::string& provider,
                                                              const std::string& error) const {
    std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" +
                       escape_html(provider) + " sign-in</title></head><body><h1>" +
                       escape_html(provider) + "</h1><p>Sign in with your company account.</p>";
    if (!error.empty()) {
        html += "<p id=\"error\" role=\"alert\">" + escape_html(error) + "</p>";
    }
    html += "<form method=\"post\" action=\"/oauth2/idpresponse\">"
            "<input type=\"hidden\" name=\"request_id\" value=\"" +
            escape_html(request_id) +
            "\">"
            "<input type=\"hidden\" name=\"state\" value=\"" +
            escape_html(state) +
            "\">"
            "<label>E-mail <input name=\"email\" type=\"email\" autocomplete=\"username\" "
            "required></label>"
            "<label>Password <input name=\"password\" type=\"password\" "
            "autocomplete=\"current-password\" required></label>"
            "<button type=\"submit\">Sign in</button></form></body></html>";
    // A page shown with an error answers 401; the plain form answers 200.
    return {error.empty() ? 200 : 401, "text/html; charset=utf-8", html, ""};
}

HostedSignInService::Answer HostedSignInService::provider_response(const Params& form) {
    const std::string request_id = param(form, "request_id");
    const std::string request_hash = crypto::sha256_hex(request_id);
    // The request is looked up by the hash of the posted id together with the current time; no
    // result is reported as an expired sign-in.
    const auto request = context_.db.read(
        [&](Connection& c) { return ids::authorization_request(c, request_hash, clock::now_s()); });
    if (!request) {
        return error_page(400, "invalid_request: the sign-in has expired, start again");
    }
    // The posted state must equal the stored one, compared in constant time, so a form cannot be
    // paired with another sign-in's request.
    if (!crypto::equal_constant_time(param(form, "state"), request->state)) {
        return error_page(400, "invalid_request: state does not match the sign-in request");
    }
    const std::string email = param(form, "email");
    const std::string secret = param(form, "password");
    const std::string key = IdentityService::account_key(email);
    const auto now = clock::now_s();
    // The throttle is keyed by the e-mail's account key and checked before any password work, so a
    // key that must wait costs no hashing.
    if (const auto wait = identity_.password_throttle().wait_s(key, now); wait > 0) {
        return sign_in_page(request_id, request->state, request->provider,
                            "Too many attempts. Try again in " + std::to_string(wait) +
                                " seconds.");
    }
    const auto user =
        context_.db.read([&](Connection& c) { return store::user_store::find_by_login(c, email); });
    // An unknown e-mail still runs a password check through verify_nothing, so it fails the same
    // way and with similar work as a wrong password.
    const bool valid = user ? password::verify(user->password_hash, secret)
                            : (password::verify_nothing(secret), false);
    if (!valid) {
        // Each wrong password counts against the key. The request stays stored, so the same form
        // can be sent again.
        identity_.password_throttle().failed(key, now);
        return sign_in_page(request_id, request->state, request->provider,
                            "Incorrect e-mail or password.");
    }
    identity_.password_throttle().succeeded(key);
    // Past the password check, a refusal deletes the request, so the client must start a new
    // sign-in.
    auto refuse = [&](const std::string& description) {
        context_.db.write(
            [&](Connection& c) { ids::delete_authorization_request(c, request_hash); });
        return redirect(with_query(request->redirect_uri, {{"error_description", description},
                                                           {"error", "invalid_request"},
                                                           {"state", request->state}}));
    };
    const auto tenants = context_.db.read([&](Connection& c) {
        return store::tenant_store::tenants_of_provider(c, request->provider);
    });
    // The user's tenant must use this provider, and the account must be active and not
    // unconfirmed.
    if (std::find(tenants.begin(), tenants.end(), user->tenant_id) == tenants.end() ||
        !user->active || user->account_status == store::AccountStatus::unconfirmed) {
        return refuse("User is not registered for " + request->provider + ".");
    }
    const std::string code = crypto::random_token();
    // The request is deleted in the same write that stores the code, so it cannot be submitted
    // again once a code exists.
    context_.db.write([&](Connection& c) {
        ids::delete_authorization_request(c, request_hash);
        // The code starts unused and without an origin session; token fills in both when it is
        // redeemed.
        ids::put_authorization_code(c, crypto::sha256_hex(code),
                                    {user->aggregate_id, request->redirect_uri,
                                     request->code_challenge, clock::now_s() + code_lifetime_s,
                                     std::nullopt, std::nullopt});
    });
    return redirect(with_query(request->redirect_uri, {{"code", code}, {"state", request->state}}));
}

HostedSignInService::Answer HostedSignInService::token(const Params& form,
                                                       const std::string& basic_client_id) {
    // A client id from Basic authentication takes precedence over the one in the form.
    const std::string client_id =
        basic_client_id.empty() ? param(form, "client_id") : basic_client_id;
    if (client_id != context_.settings.client_id) {
        return token_error("invalid_client", 401);
    }
    const std::string grant = param(form, "grant_type");
    auto answer = [](const IdentityService::Tokens& tokens) {
        json body = {{"id_token", tokens.id_token},
                     {"access_token", tokens.access_token},
                     {"expires_in", IdentityService::token_lifetime_s},
                     {"token_type", "Bearer"}};
        // refresh_token is included only when the session returned one.
        if (!tokens.refresh_token.empty()) {
            body["refresh_token"] = tokens.refresh_token;
        }
        return Answer{200, "application/json", body.dump(), ""};
    };
    if (grant == "refresh_token") {
        try {
            // Any IdentityError from renew becomes invalid_grant.
            return answer(identity_.renew(param(form, "refresh_token")));
        } catch (const IdentityError&) {
            return token_error("invalid_grant");
        }
    }
    if (grant != "authorization_code") {
        return token_error("unsupported_grant_type");
    }
    const std::string code_hash = crypto::sha256_hex(param(form, "code"));
    const std::string verifier = param(form, "code_verifier");
    const std::string redirect_uri = param(form, "redirect_uri");
    // Looking the code up, checking it and marking it used all run in one write transaction.
    return context_.db.write([&](Connection& c) -> Answer {
        const auto now = clock::now_s();
        const auto code = ids::authorization_code(c, code_hash);
        if (!code || code->expires_at <= now) {
            return token_error("invalid_grant");
        }
        if (code->used_at) {
            // A replayed code: whoever redeemed it first may not be who they claim.
            if (code->origin_jti) {
                ids::revoke_session(c, *code->origin_jti, now);
            }
            return token_error("invalid_grant");
        }
        // The verifier must be 43 to 128 unreserved characters, and its SHA-256 in unpadded
        // base64url must equal the stored challenge.
        const bool verifier_ok =
            std::regex_match(verifier, std::regex("^[A-Za-z0-9._~-]{43,128}$")) &&
            crypto::equal_constant_time(crypto::base64url_encode(crypto::sha256(verifier)),
                                        code->code_challenge);
        if (redirect_uri != code->redirect_uri || !verifier_ok) {
            // A wrong redirect URI or verifier marks the code used without a session, so it cannot
            // be tried again.
            ids::mark_code_used(c, code_hash, now, std::nullopt);
            return token_error("invalid_grant");
        }
        const auto user = store::user_store::find(c, code->user_id);
        // An unknown or inactive user also gives invalid_grant, but here the code is left
        // unmarked.
        if (!user || !user->active) {
            return token_error("invalid_grant");
        }
        const auto tokens = identity_.start_session(c, *user);
        // The new id token is read back for its origin_jti, which is recorded on the code so that
        // a later replay can revoke this session.
        const auto claims = context_.tokens.verify(tokens.id_token, "id");
        ids::mark_code_used(c, code_hash, now, claims->value("origin_jti", ""));
        return answer(tokens);
    });
}

HostedSignInService::Answer HostedSignInService::logout(const Params& query) const {
    const auto& allowed = context_.settings.sign_out_redirects;
    const std::string logout_uri = param(query, "logout_uri");
    // Both the client and the exact logout_uri must be registered; otherwise the answer is an
    // error page, never a redirect.
    if (param(query, "client_id") != context_.settings.client_id ||
        std::find(allowed.begin(), allowed.end(), logout_uri) == allowed.end()) {
        return error_page(400, "invalid_request: logout_uri is not registered");
    }
    return redirect(logout_uri);
}

} // namespace korvel::standins
