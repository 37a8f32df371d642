#pragma once

#include "service/context.h"
#include "standins/identity_service.h"

#include <map>
#include <string>

namespace korvel::standins {

// The pool's hosted sign-in (authorisation code with PKCE S256), with a plain page standing in
// for the company identity provider.
class HostedSignInService {
public:
    using Params = std::multimap<std::string, std::string>;
    struct Answer {
        int status = 200;
        std::string content_type = "text/html; charset=utf-8";
        std::string body;
        std::string location; // a redirect when not empty
    };

    HostedSignInService(Context& context, IdentityService& identity)
        : context_(context), identity_(identity) {}

    Answer authorize(const Params& query);
    Answer provider_response(const Params& form);
    Answer token(const Params& form, const std::string& basic_client_id);
    Answer logout(const Params& query) const;

private:
    Answer sign_in_page(const std::string& request_id, const std::string& state,
                        const std::string& provider, const std::string& error) const;

    Context& context_;
    IdentityService& identity_;
};

} // namespace korvel::standins
