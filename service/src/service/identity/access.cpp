/*
 * Turns a request's credentials into a Caller and answers which units that caller may reach. An ID
 * token is checked by the TokenService, then matched against its session and user in one database
 * read. An API key is looked up by its hash and mapped onto a Caller. Both roads then let an admin
 * switch tenants through act_for. Unit visibility rests on the role and on the authorized unit
 * ids.
 */
#include "service/identity/access.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "store/api_key_store.h"
#include "store/identity_store.h"
#include "store/tenant_store.h"
#include "store/user_store.h"

#include <algorithm>

namespace korvel::service {

// A "*" among the authorized unit ids grants every unit, the same as a role of tenant_admin or
// above.
bool Caller::sees_all_units() const {
    // Tenant administrators and operators manage every unit; others what they were given.
    return at_least(Role::tenant_admin) ||
           std::find(user.authorized_business_unit_ids.begin(),
                     user.authorized_business_unit_ids.end(),
                     "*") != user.authorized_business_unit_ids.end();
}

// nullopt means no filter is needed; otherwise the exact list is returned, which may be empty, so
// a caller given no units sees none.
std::optional<std::vector<std::string>> Caller::visible_units() const {
    if (sees_all_units()) {
        return std::nullopt;
    }
    return user.authorized_business_unit_ids;
}

bool Caller::may_see_unit(const std::string& unit_id) const {
    return sees_all_units() || std::find(user.authorized_business_unit_ids.begin(),
                                         user.authorized_business_unit_ids.end(),
                                         unit_id) != user.authorized_business_unit_ids.end();
}

namespace {
// Only an admin may switch, and only to an existing tenant; an absent or empty override leaves the
// caller's own tenant in place.
void act_for(store::Connection& c, Caller& caller,
             const std::optional<std::string>& override_tenant) {
    if (override_tenant && !override_tenant->empty()) {
        if (!caller.is_admin()) {
            throw forbidden("Only operators may act for another tenant.");
        }
        if (!store::tenant_store::find(c, *override_tenant)) {
            throw not_found("Tenant");
        }
        caller.tenant_id = *override_tenant;
    }
}
} // namespace

Caller AccessService::authenticate(const std::string& authorization,
                                   const std::optional<std::string>& override_tenant) const {
    constexpr std::string_view scheme = "Bearer ";
    // The comparison is case-sensitive and needs at least one character after the scheme, so
    // "Bearer " alone or "bearer x" is refused.
    if (authorization.size() <= scheme.size() ||
        authorization.compare(0, scheme.size(), scheme) != 0) {
        throw unauthorized("A bearer ID token is required.");
    }
    const auto claims = context_.tokens.verify(authorization.substr(scheme.size()), "id");
    if (!claims) {
        throw unauthorized("The token is not valid.");
    }
    return context_.db.read([&](store::Connection& c) {
        const auto session =
            store::identity_store::session_by_jti(c, claims->value("origin_jti", ""));
        auto user = store::user_store::find(c, claims->value("custom:user_id", ""));
        // A valid signature is not enough. The session must exist, be unrevoked and belong to the
        // same user, and the user's tenant must still match the token. Revoking a session
        // therefore ends tokens already handed out.
        if (!session || session->revoked || !user || session->user_id != user->aggregate_id ||
            user->tenant_id != claims->value("custom:tenant_id", "")) {
            throw unauthorized("The session has ended.");
        }
        if (!user->active) {
            throw unauthorized("The user is disabled.");
        }
        Caller caller{std::move(*user), {}, std::nullopt};
        caller.tenant_id = caller.user.tenant_id;
        act_for(c, caller, override_tenant);
        return caller;
    });
}

Caller AccessService::authenticate_key(const std::string& key,
                                       const std::optional<std::string>& override_tenant) const {
    return context_.db.read([&](store::Connection& c) {
        // Only the SHA-256 of a key is stored, so the presented key is hashed and looked up by
        // that hash.
        const auto found = store::api_key_store::find_by_hash(c, crypto::sha256_hex(key));
        if (!found || !found->active) {
            throw unauthorized("The API key is not valid.");
        }
        // A key has no user record, so a Caller is filled from the key's own fields; role and unit
        // checks then work the same for keys and users.
        Caller caller;
        caller.user.aggregate_id = found->aggregate_id;
        caller.user.tenant_id = found->tenant_id;
        caller.user.name = found->name;
        // Events and document sources name who acted; a program is named by its key's name.
        caller.user.email = "API key " + found->name;
        caller.user.role = found->role;
        caller.user.authorized_business_unit_ids = found->authorized_business_unit_ids;
        caller.tenant_id = found->tenant_id;
        caller.processing_unit = found->processing_business_unit_id;
        act_for(c, caller, override_tenant);
        return caller;
    });
}

void require_role(const Caller& caller, Role least) {
    if (!caller.at_least(least)) {
        throw forbidden();
    }
}

} // namespace korvel::service
