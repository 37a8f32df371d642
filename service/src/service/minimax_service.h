#pragma once

#include "service/access.h"
#include "service/context.h"

namespace korvel::service {

// The Minimax calls of the service, answered by the local stand-in of the Minimax account data.
class MinimaxService {
public:
    explicit MinimaxService(Context& context) : context_(context) {}

    json validate_credentials(const Caller& caller, const json& body) const;
    json organisations(const Caller& caller) const;
    json suppliers(const Caller& caller, const std::string& unit_id) const;
    json create_supplier(const Caller& caller, const std::string& unit_id, const json& body);

private:
    bool credentials_valid(store::Connection& c, const std::string& username,
                           const std::string& secret) const;
    // The organisation id of a Minimax unit the caller may see, after logging in with the tenant's
    // account.
    std::int64_t connected_organisation(store::Connection& c, const Caller& caller,
                                        const std::string& unit_id) const;
    std::string connected_account(store::Connection& c, const std::string& tenant_id) const;

    Context& context_;
};

} // namespace korvel::service
