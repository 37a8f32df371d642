#include "controller/http.h"
#include "standins/standins.h"

#include "core/errors.h"
#include "core/json_input.h"

#include <sodium.h>

namespace korvel::standins {

using controller::ErrorStyle;
using controller::send_json;
using controller::write_error;
using nlohmann::json;

namespace {
// Every hosted sign-in answer carries no-store, because these pages and token bodies hold codes
// and tokens that must not be kept in a cache.
void send(httplib::Response& res, const HostedSignInService::Answer& answer) {
    res.status = answer.status;
    res.set_header("Cache-Control", "no-store");
    // An empty location means no redirect. Otherwise the Location header is added next to whatever
    // status the answer chose.
    if (!answer.location.empty()) {
        res.set_header("Location", answer.location);
    }
    res.set_content(answer.body, answer.content_type.c_str());
}

// Returns the user part of HTTP Basic credentials: the text before the first colon. For "Basic "
// plus the base64 of "app:secret" it returns "app". It returns empty when the header is missing,
// is not Basic, or is not standard padded base64. With no colon, find gives npos and the whole
// decoded text is returned.
std::string basic_client_id(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    if (header.rfind("Basic ", 0) != 0) {
        return {};
    }
    // Base64 decodes to fewer bytes than its text, so the header's full length is always room
    // enough. The resize below trims to the bytes actually written.
    std::string decoded(header.size(), '\0');
    std::size_t length = 0;
    // The offset of 6 skips "Basic ". No characters are set to be ignored, so stray whitespace in
    // the credentials makes decoding fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                          header.data() + 6, header.size() - 6, nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return {};
    }
    decoded.resize(length);
    return decoded.substr(0, decoded.find(':'));
}
} // namespace

void add_identity_routes(httplib::Server& server, StandIns& s) {
    // The user-pool endpoint: POST / with the operation in X-Amz-Target.
    server.Post("/", [&s](const httplib::Request& req, httplib::Response& res) {
        try {
            constexpr std::string_view prefix = "AWSCognitoIdentityProviderService.";
            const std::string target = req.get_header_value("X-Amz-Target");
            // The operation name is whatever follows the prefix. For example,
            // "AWSCognitoIdentityProviderService.InitiateAuth" calls InitiateAuth.
            if (target.rfind(prefix, 0) != 0) {
                throw IdentityError("UnknownOperationException", "Missing or unknown X-Amz-Target");
            }
            const json request = input::parse(req.body);
            // A discarded value marks a body that failed to parse. It is refused here, before call
            // sees it.
            if (request.is_discarded()) {
                throw IdentityError("SerializationException", "Request body is not valid JSON");
            }
            res.set_content(s.identity.call(target.substr(prefix.size()), request).dump(),
                            "application/x-amz-json-1.1");
        } catch (...) {
            // Every exception, identity or otherwise, is rendered in the AWS error style, so a
            // client of this endpoint always gets a pool-shaped error body.
            write_error(res, std::current_exception(), ErrorStyle::aws);
        }
    });
    server.Get("/oauth2/authorize", [&s](const httplib::Request& req, httplib::Response& res) {
        send(res, s.hosted_sign_in.authorize(req.params));
    });
    server.Post("/oauth2/idpresponse", [&s](const httplib::Request& req, httplib::Response& res) {
        send(res, s.hosted_sign_in.provider_response(req.params));
    });
    server.Post("/oauth2/token", [&s](const httplib::Request& req, httplib::Response& res) {
        // The client id from Basic credentials goes along with the form. It is empty when the
        // request has none.
        send(res, s.hosted_sign_in.token(req.params, basic_client_id(req)));
    });
    server.Get("/logout", [&s](const httplib::Request& req, httplib::Response& res) {
        send(res, s.hosted_sign_in.logout(req.params));
    });
    // The discovery paths sit under the pool id, giving "/" + pool id + "/.well-known/jwks.json".
    const std::string pool = "/" + s.context.settings.user_pool_id;
    server.Get(pool + "/.well-known/jwks.json",
               [&s](const httplib::Request&, httplib::Response& res) {
                   send_json(res, s.context.tokens.jwks());
               });
    server.Get(pool + "/.well-known/openid-configuration",
               [&s](const httplib::Request&, httplib::Response& res) {
                   const auto& issuer = s.context.tokens.issuer();
                   const auto& origin = s.context.settings.origin;
                   // The jwks_uri is built from the token issuer, while the browser and token
                   // endpoints are built from settings.origin. Only the code flow, S256 challenges
                   // and RS256 id tokens are advertised.
                   send_json(res, {{"issuer", issuer},
                                   {"jwks_uri", issuer + "/.well-known/jwks.json"},
                                   {"authorization_endpoint", origin + "/oauth2/authorize"},
                                   {"token_endpoint", origin + "/oauth2/token"},
                                   {"end_session_endpoint", origin + "/logout"},
                                   {"response_types_supported", {"code"}},
                                   {"code_challenge_methods_supported", {"S256"}},
                                   {"id_token_signing_alg_values_supported", {"RS256"}},
                                   {"subject_types_supported", {"public"}}});
               });
}

} // namespace korvel::standins
