#pragma once

#include "service/context.h"
#include "service/identity/access.h"
#include "service/outside_systems.h"

namespace korvel::service {

// What the product does with the tenant's Minimax account.
class MinimaxService {
public:
    MinimaxService(Context& context, Minimax& minimax) : context_(context), minimax_(minimax) {}

    bool validate_credentials(const Caller& caller, const std::string& username,
                              const std::string& secret) const;
    std::vector<MinimaxOrganisation> organisations(const Caller& caller) const;
    std::vector<MinimaxSupplier> suppliers(const Caller& caller, const std::string& unit_id) const;
    MinimaxSupplier create_supplier(const Caller& caller, const std::string& unit_id,
                                    const MinimaxSupplier& supplier);

private:
    // The organisation id of a Minimax unit the caller may see, after logging in with the tenant's
    // account.
    std::int64_t connected_organisation(const Caller& caller, const std::string& unit_id) const;
    std::string connected_account(const std::string& tenant_id) const;

    Context& context_;
    Minimax& minimax_;
};

} // namespace korvel::service
