/*
 * Connects a tenant's Minimax account to the service's callers after checking their role. The
 * tenant's stored username and opened secret are checked with Minimax on every call before its
 * organisations or a unit's suppliers are read or added to. A unit is tied to its organisation by
 * its ident read as a number, and that organisation must belong to the same account and have API
 * access.
 */
#include "service/integrations/minimax_service.h"

#include "core/errors.h"
#include "service/organisation/business_unit_service.h"
#include "store/tenant_store.h"

namespace korvel::service {

using store::Connection;

bool MinimaxService::validate_credentials(const Caller& caller, const std::string& username,
                                          const std::string& secret) const {
    // Only checks the given pair with Minimax; nothing is stored.
    require_role(caller, Role::tenant_admin);
    return minimax_.credentials_valid(username, secret);
}

std::string MinimaxService::connected_account(const std::string& tenant_id) const {
    const auto tenant =
        context_.db.read([&](Connection& c) { return store::tenant_store::find(c, tenant_id); });
    // A missing tenant, another integration, a configuration that is not an object, or no stored
    // secret all give MINIMAX_NOT_CONFIGURED.
    if (!tenant || tenant->integration_type != "MINIMAX" ||
        !tenant->import_configuration.is_object() || !tenant->import_secret) {
        throw ApiError(400, "MINIMAX_NOT_CONFIGURED",
                       "The tenant has no Minimax account configured.");
    }
    const std::string username = tenant->import_configuration.value("username", "");
    if (!minimax_.credentials_valid(username, context_.secrets.open(*tenant->import_secret))) {
        throw ApiError(400, "MINIMAX_CONNECTION_ERROR",
                       "Minimax refused the tenant's credentials.");
    }
    return username;
}

std::vector<MinimaxOrganisation> MinimaxService::organisations(const Caller& caller) const {
    require_role(caller, Role::bu_admin);
    return minimax_.organisations(connected_account(caller.tenant_id));
}

std::int64_t MinimaxService::connected_organisation(const Caller& caller,
                                                    const std::string& unit_id) const {
    // Throws unless the caller can see the unit.
    const auto unit = context_.db.read(
        [&](Connection& c) { return BusinessUnitService::visible(c, caller, unit_id); });
    if (unit.integration_type != "MINIMAX") {
        throw ApiError(400, "NOT_A_MINIMAX_UNIT", "The business unit is not connected to Minimax.");
    }
    const std::string account = connected_account(caller.tenant_id);
    // std::stoll throws std::invalid_argument or std::out_of_range when ident is not a number that
    // fits.
    const auto organisation = minimax_.organisation(std::stoll(unit.ident));
    // An organisation under another Minimax account is refused like one without API access.
    if (!organisation || organisation->account_username != account || !organisation->api_access) {
        throw ApiError(400, "MINIMAX_NO_API_ACCESS", "The organisation has no API access.",
                       "NO_API_ACCESS");
    }
    return organisation->organization_id;
}

std::vector<MinimaxSupplier> MinimaxService::suppliers(const Caller& caller,
                                                       const std::string& unit_id) const {
    return minimax_.suppliers(connected_organisation(caller, unit_id));
}

MinimaxSupplier MinimaxService::create_supplier(const Caller& caller, const std::string& unit_id,
                                                const MinimaxSupplier& supplier) {
    // Checked before any call to Minimax.
    require_role(caller, Role::bu_user);
    return minimax_.add_supplier(connected_organisation(caller, unit_id), supplier);
}

} // namespace korvel::service
