/*
 * Manages a tenant's business units: listing, reading, creating, updating, removing and switching
 * them on or off, each behind a role check. Reads and writes of a single unit go through visible,
 * which hides units of other tenants or outside the caller's scope behind a 404; the one exception
 * is operator reads. Each write runs in one transaction: apply merges the request into the unit
 * and checks it, then the store saves it. For units of the MINIMAX integration type, apply also
 * asks the outside system whether the organisation belongs to the tenant's account and has API
 * access.
 */
#include "service/organisation/business_unit_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "store/business_unit_store.h"
#include "store/received_invoice_store.h"
#include "store/tenant_store.h"
#include "store/user_store.h"

#include <regex>

namespace korvel::service {

using store::BusinessUnit;
using store::Connection;

BusinessUnit BusinessUnitService::visible(Connection& c, const Caller& caller,
                                          const std::string& id) {
    auto unit = store::business_unit_store::find(c, id);
    // A unit that belongs to another tenant, or lies outside the caller's units, gets the same 404
    // as a missing one, so callers cannot tell these cases apart.
    if (!unit || unit->tenant_id != caller.tenant_id || !caller.may_see_unit(id)) {
        throw not_found("Business unit");
    }
    return *unit;
}

bool BusinessUnitService::valid_inbox(const std::string& email) const {
    static const std::regex local_part("^[a-zA-Z0-9._-]+$");
    // Splits the address at the last @. The part before must be one or more letters, digits, dots,
    // underscores or hyphens, and the part after must equal the service mail domain exactly. So
    // a.b@domain passes and a+b@domain does not.
    const auto at = email.rfind('@');
    return at != std::string::npos && std::regex_match(email.substr(0, at), local_part) &&
           email.substr(at + 1) == context_.settings.service_mail_domain;
}

Listing<ListedBusinessUnit>
BusinessUnitService::list(const Caller& caller, bool count_waiting_review,
                          const std::optional<store::Page>& page) const {
    auto listed = context_.db.read([&](Connection& c) {
        auto units =
            store::business_unit_store::list(c, caller.tenant_id, caller.visible_units(), page);
        std::vector<ListedBusinessUnit> result;
        result.reserve(units.size());
        for (auto& unit : units) {
            std::optional<int> waiting;
            // Counting runs one query per unit, and only when asked; it covers invoices waiting
            // for review or in review.
            if (count_waiting_review) {
                waiting = static_cast<int>(store::received_invoice_store::count_in_unit(
                    c, unit.aggregate_id,
                    {store::InvoiceStatus::waiting_review, store::InvoiceStatus::in_review}));
            }
            result.push_back({std::move(unit), waiting});
        }
        return result;
    });
    return listing(std::move(listed), page,
                   [](const ListedBusinessUnit& l) { return l.unit.aggregate_id; });
}

BusinessUnit BusinessUnitService::get(const Caller& caller, const std::string& id) const {
    return context_.db.read([&](Connection& c) {
        // Operators open links to any tenant's units; the answer names the tenant to switch to.
        if (caller.is_admin()) {
            if (auto unit = store::business_unit_store::find(c, id)) {
                return *unit;
            }
        }
        // Reached by non-operators, and by operators whose id matches no unit; visible then
        // returns the unit or throws the 404.
        return visible(c, caller, id);
    });
}

void BusinessUnitService::apply(Connection& c, BusinessUnit& u, const BusinessUnitInput& in,
                                bool creating) const {
    if (creating) {
        if (!in.name) {
            throw validation_error("name", "Field 'name' is required.");
        }
        if (!in.integration_type) {
            throw validation_error("integration_type", "Field 'integration_type' is required.");
        }
        u.integration_type = *in.integration_type;
    } else if (in.integration_type && *in.integration_type != u.integration_type) {
        throw validation_error("integration_type",
                               "The integration type of a business unit is fixed.");
    }
    if (in.name) {
        u.name = *in.name;
    }
    if (in.ident) {
        u.ident = *in.ident;
    }
    if (in.vat_id) {
        u.vat_id = *in.vat_id;
    }
    if (in.inbox_email) {
        u.inbox_email = *in.inbox_email;
        // An empty address is stored as no mailbox, and a cleared mailbox skips the domain check.
        if (u.inbox_email && u.inbox_email->empty()) {
            u.inbox_email.reset();
        }
        if (u.inbox_email && !valid_inbox(*u.inbox_email)) {
            throw validation_error("inbox_email", "The import mailbox must be an address of " +
                                                      context_.settings.service_mail_domain + ".");
        }
    }
    if (in.read_inbox) {
        u.read_inbox = *in.read_inbox;
    }
    if (in.extract_line_items) {
        u.extract_line_items = *in.extract_line_items;
    }
    if (in.notification_configuration) {
        u.notification_configuration = *in.notification_configuration;
    }
    if (in.integration) {
        // The export folder is checked before any of the three configurations is replaced, and all
        // three are replaced together.
        configuration::check_export_folder(in.integration->export_configuration,
                                           context_.settings.network_export_folders);
        u.import_configuration = in.integration->import_configuration;
        u.export_configuration = in.integration->export_configuration;
        u.processing_configuration = in.integration->processing_configuration;
    }

    // Runs on every create and every update of such a unit, not only when ident changes.
    if (u.integration_type == "MINIMAX") {
        // A Minimax unit is one organisation of the tenant's Minimax account.
        if (u.ident.empty() || u.ident.find_first_not_of("0123456789") != std::string::npos ||
            u.ident.size() > 18) {
            throw validation_error("ident", "A Minimax unit's ident is its organisation id.");
        }
        const auto tenant = store::tenant_store::find(c, u.tenant_id);
        const auto organisation = minimax_.organisation(std::stoll(u.ident));
        // With no tenant, or an import configuration that is not an object, the account is empty,
        // and the organisation's account username must still match it.
        const std::string account = tenant && tenant->import_configuration.is_object()
                                        ? tenant->import_configuration.value("username", "")
                                        : "";
        if (!organisation || organisation->account_username != account) {
            throw ApiError(400, "MINIMAX_ORGANIZATION_NOT_FOUND",
                           "The organisation is not in the tenant's Minimax account.");
        }
        if (!organisation->api_access) {
            throw ApiError(400, "MINIMAX_NO_API_ACCESS", "The organisation has no API access.",
                           "NO_API_ACCESS");
        }
    }
}

BusinessUnit BusinessUnitService::create(const Caller& caller, const BusinessUnitInput& input) {
    require_role(caller, Role::bu_admin);
    BusinessUnit u;
    u.aggregate_id = crypto::uuid4();
    u.tenant_id = caller.tenant_id;
    // created_at and updated_at start equal. The id is set before the transaction, so the unit
    // returned carries it.
    u.created_at = u.updated_at = clock::iso8601(clock::now_ms());
    return context_.db.write([&](Connection& c) {
        apply(c, u, input, true);
        store::business_unit_store::insert(c, u);
        // A unit administrator limited to some units keeps seeing what they create.
        if (!caller.sees_all_units() && caller.user.tenant_id == caller.tenant_id) {
            auto creator = store::user_store::find(c, caller.user.aggregate_id);
            creator->authorized_business_unit_ids.push_back(u.aggregate_id);
            store::user_store::update(c, *creator);
        }
        return u;
    });
}

BusinessUnit BusinessUnitService::update(const Caller& caller, const std::string& id,
                                         const BusinessUnitInput& input) {
    require_role(caller, Role::bu_admin);
    return context_.db.write([&](Connection& c) {
        BusinessUnit u = visible(c, caller, id);
        apply(c, u, input, false);
        u.updated_at = clock::iso8601(clock::now_ms());
        store::business_unit_store::update(c, u);
        return u;
    });
}

void BusinessUnitService::remove(const Caller& caller, const std::string& id) {
    require_role(caller, Role::bu_admin);
    context_.db.write([&](Connection& c) {
        // Called only for its 404: a unit the caller cannot see is not removed.
        visible(c, caller, id);
        store::business_unit_store::remove(c, id);
    });
}

void BusinessUnitService::set_active(const Caller& caller, const std::string& id, bool active) {
    require_role(caller, Role::bu_admin);
    context_.db.write([&](Connection& c) {
        BusinessUnit u = visible(c, caller, id);
        u.active = active;
        u.updated_at = clock::iso8601(clock::now_ms());
        store::business_unit_store::update(c, u);
    });
}

bool BusinessUnitService::validate_email(const Caller& caller, const std::string& email,
                                         const std::optional<std::string>& unit_id) const {
    require_role(caller, Role::bu_admin);
    return context_.db.read([&](Connection& c) {
        if (unit_id) {
            // A named unit must be visible to the caller; otherwise the answer is a 404 rather
            // than false.
            visible(c, caller, *unit_id);
        }
        // The address must pass the format and domain check and must not be taken. The unit id, or
        // an empty string when none is named, goes to inbox_taken.
        return valid_inbox(email) &&
               !store::business_unit_store::inbox_taken(c, email, unit_id.value_or(""));
    });
}

} // namespace korvel::service
