/*
 * Answers Minimax questions from locally stored account records: a credential check against a
 * stored password hash, the tenant's organisations, and listing and adding suppliers of a unit's
 * organisation. connected_account opens the tenant's stored secret and checks it against that
 * hash, and connected_organisation builds on it with unit and organisation checks. Each public
 * call runs its lookups inside one database read or write, passing the connection down.
 */
#include "service/minimax_service.h"

#include "core/errors.h"
#include "core/json_input.h"
#include "service/business_unit_service.h"
#include "service/password.h"
#include "store/outside_store.h"
#include "store/tenant_store.h"

namespace korvel::service {

using store::Connection;
namespace outside = store::outside_store;

bool MinimaxService::credentials_valid(Connection& c, const std::string& username,
                                       const std::string& secret) const {
    const auto hash = outside::minimax_password_hash(c, username);
    // An unknown username and a wrong password both give false, with no way to tell them apart.
    return hash && password::verify(*hash, secret);
}

json MinimaxService::validate_credentials(const Caller& caller, const json& body) const {
    // The rank is checked before the body is parsed. reject_unknown runs after both required
    // fields are read, so any extra key is refused.
    require_rank(caller, "TENANT_ADMIN");
    input::Fields fields(body);
    const std::string username = fields.required_text("username");
    const std::string secret = fields.required_text("password");
    fields.reject_unknown();
    return context_.db.read([&](Connection& c) {
        return json{{"valid", credentials_valid(c, username, secret)}};
    });
}

std::string MinimaxService::connected_account(Connection& c, const std::string& tenant_id) const {
    const auto tenant = store::tenant_store::find(c, tenant_id);
    // Each of the four missing pieces ends in the same 400.
    if (!tenant || tenant->integration_type != "MINIMAX" ||
        !tenant->import_configuration.is_object() || !tenant->import_secret) {
        throw ApiError(400, "MINIMAX_NOT_CONFIGURED",
                       "The tenant has no Minimax account configured.");
    }
    const std::string username = tenant->import_configuration.value("username", "");
    // The secret is opened and verified again on every call, so a password changed in the account
    // records turns into MINIMAX_CONNECTION_ERROR.
    if (!credentials_valid(c, username, context_.secrets.open(*tenant->import_secret))) {
        throw ApiError(400, "MINIMAX_CONNECTION_ERROR",
                       "Minimax refused the tenant's credentials.");
    }
    return username;
}

json MinimaxService::organisations(const Caller& caller) const {
    // suppliers() and create_supplier() rely on connected_organisation's checks, and only this
    // call and validate_credentials demand an admin rank.
    require_rank(caller, "BU_ADMIN");
    return context_.db.read([&](Connection& c) {
        json results = json::array();
        for (const auto& o :
             outside::minimax_organisations(c, connected_account(c, caller.tenant_id))) {
            results.push_back({{"organization_id", o.organization_id},
                               {"organization_name", o.organization_name}});
        }
        return json{{"results", results}};
    });
}

std::int64_t MinimaxService::connected_organisation(Connection& c, const Caller& caller,
                                                    const std::string& unit_id) const {
    const auto unit = BusinessUnitService::visible(c, caller, unit_id);
    if (unit.integration_type != "MINIMAX") {
        throw ApiError(400, "NOT_A_MINIMAX_UNIT", "The business unit is not connected to Minimax.");
    }
    const std::string account = connected_account(c, caller.tenant_id);
    // The unit's ident is parsed as the organisation id: "1234" looks up 1234. A non-numeric ident
    // makes std::stoll throw std::invalid_argument rather than an ApiError.
    const auto organisation = outside::minimax_organisation(c, std::stoll(unit.ident));
    // The organisation must exist, belong to the account checked just above, and allow API access.
    // Any failure gives the same error with its extra code.
    if (!organisation || organisation->account_username != account || !organisation->api_access) {
        throw ApiError(400, "MINIMAX_NO_API_ACCESS", "The organisation has no API access.",
                       "NO_API_ACCESS");
    }
    return organisation->organization_id;
}

json MinimaxService::suppliers(const Caller& caller, const std::string& unit_id) const {
    return context_.db.read([&](Connection& c) {
        return json{
            {"results", outside::minimax_suppliers(c, connected_organisation(c, caller, unit_id))}};
    });
}

json MinimaxService::create_supplier(const Caller& caller, const std::string& unit_id,
                                     const json& body) {
    require_rank(caller, "BU_USER");
    input::Fields fields(body);
    json supplier = json::object();
    // All seven fields are required text, and all are validated before the write transaction
    // opens.
    for (const char* key : {"name", "tax_number", "street_and_number", "postal_code", "city",
                            "country_code", "currency_code"}) {
        supplier[key] = fields.required_text(key);
    }
    fields.reject_unknown();
    // The connection checks and the insert share one write transaction.
    return context_.db.write([&](Connection& c) {
        return outside::add_minimax_supplier(c, connected_organisation(c, caller, unit_id),
                                             supplier);
    });
}

} // namespace korvel::service
