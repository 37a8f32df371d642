/*
 * Manages the user accounts of the caller's tenant: listing, reading, creating with a temporary
 * password, editing role, business units and locale, activating and deleting. Each change runs in
 * one database write, where manageable loads the target and refuses users of other tenants, the
 * caller's own account and users ranked above the caller. Role changes, deactivation and deletion
 * all pass through keep_an_administrator, so the tenant keeps an active administrator.
 * checked_units validates business-unit lists against the store.
 */
#include "service/organisation/user_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "service/identity/password.h"
#include "store/business_unit_store.h"
#include "store/identity_store.h"
#include "store/user_store.h"

#include <regex>
#include <set>

namespace korvel::service {

using store::Connection;
using store::User;

namespace {
bool is_active_administrator(const User& u) {
    // Any role that compares at or above tenant_admin counts.
    return u.active && u.role >= Role::tenant_admin;
}

// A tenant nobody can administer can only be mended by an operator: refuse to lose the last one.
void keep_an_administrator(Connection& c, const User& before, bool still_administrator) {
    // Refuses only when the user is an active administrator now, would not be afterwards, and no
    // other active administrator exists. With administrators A and B, demoting A passes; with A
    // alone it fails with 409.
    if (is_active_administrator(before) && !still_administrator &&
        store::user_store::other_active_administrators(c, before.tenant_id, before.aggregate_id) ==
            0) {
        throw ApiError(409, "LAST_TENANT_ADMIN",
                       "The tenant must keep at least one active administrator.");
    }
}

void check_role(const Caller& caller, Role role) {
    // A caller may grant only roles at or below their own.
    if (!caller.at_least(role)) {
        throw forbidden("A role above your own cannot be given.");
    }
}

// Characters of every class the password rule asks for, so a temporary password always passes it.
std::string temporary_password() {
    return crypto::random_token(12) + "aA1!";
}
} // namespace

std::vector<std::string> UserService::checked_units(Connection& c, const std::string& tenant_id,
                                                    const std::vector<std::string>& ids) {
    // ["*"] alone is accepted unchecked; "*" mixed with ids is looked up like any id.
    if (ids.size() == 1 && ids.front() == "*") {
        return ids;
    }
    if (ids.empty()) {
        throw validation_error("authorized_business_unit_ids",
                               "At least one business unit (or \"*\") is needed.");
    }
    const auto found = store::business_unit_store::existing_ids(c, tenant_id, ids);
    // Duplicates collapse before counting, and the result comes back in sorted order:
    // ["b","a","b"] is checked as two ids and returns ["a","b"].
    const std::set<std::string> unique(ids.begin(), ids.end());
    if (found.size() != unique.size()) {
        throw validation_error("authorized_business_unit_ids", "Unknown business unit.");
    }
    return {unique.begin(), unique.end()};
}

User UserService::manageable(Connection& c, const Caller& caller, const std::string& id) const {
    auto user = store::user_store::find(c, id);
    // The order of checks matters: users of other tenants get 404 before the own-account and rank
    // checks could reveal them with 403.
    if (!user || user->tenant_id != caller.tenant_id) {
        throw not_found("User");
    }
    if (user->aggregate_id == caller.user.aggregate_id) {
        throw forbidden("Your own account cannot be changed here.");
    }
    if (!caller.at_least(user->role)) {
        throw forbidden();
    }
    return *user;
}

Listing<User> UserService::list(const Caller& caller,
                                const std::optional<store::Page>& page) const {
    require_role(caller, Role::tenant_admin);
    return listing(context_.db.read([&](Connection& c) {
        return store::user_store::list(c, caller.tenant_id, page);
    }),
                   page, [](const User& u) { return u.aggregate_id; });
}

User UserService::get(const Caller& caller, const std::string& id) const {
    require_role(caller, Role::tenant_admin);
    return context_.db.read([&](Connection& c) {
        auto user = store::user_store::find(c, id);
        // Operators open links to any tenant's users; the answer names the tenant to switch to.
        if (!user || (user->tenant_id != caller.tenant_id && !caller.is_admin())) {
            throw not_found("User");
        }
        return *user;
    });
}

User UserService::create(const Caller& caller, const UserInput& in) {
    require_role(caller, Role::tenant_admin);
    if (!in.name || !in.email) {
        // The error names the missing member: "name" if the name is absent, otherwise "email".
        throw validation_error(in.name ? "email" : "name", "Name and e-mail are required.");
    }
    if (!in.role) {
        throw validation_error("role", "Field 'role' is required.");
    }
    // Rank is checked before anything is built or stored.
    check_role(caller, *in.role);
    User u;
    u.aggregate_id = crypto::uuid4();
    u.tenant_id = caller.tenant_id;
    u.name = *in.name;
    u.email = *in.email;
    static const std::regex email(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
    if (!std::regex_match(u.email, email)) {
        throw validation_error("email", "Not an e-mail address.");
    }
    u.role = *in.role;
    u.locale = in.locale.value_or("sl");
    const std::string secret = temporary_password();
    u.password_hash = password::hash(secret);
    // force_change_password is set with the temporary hash.
    u.account_status = store::AccountStatus::force_change_password;
    u.password_set_at = clock::now_s();
    u.created_at = u.updated_at = clock::iso8601(clock::now_ms());
    context_.db.write([&](Connection& c) {
        // Units are checked inside the write; with none sent, the user gets ["*"].
        u.authorized_business_unit_ids =
            checked_units(c, u.tenant_id,
                          in.authorized_business_unit_ids.value_or(std::vector<std::string>{"*"}));
        store::user_store::insert(c, u);
    });
    // After the commit, so no mail goes out for an account that was not made.
    mail_.send(u.email, "temporary_password", secret);
    return u;
}

User UserService::update(const Caller& caller, const std::string& id, const UserInput& in) {
    require_role(caller, Role::tenant_admin);
    if (in.role) {
        check_role(caller, *in.role);
    }
    return context_.db.write([&](Connection& c) {
        User u = manageable(c, caller, id);
        // Name and e-mail cannot change, but resending the current values is accepted.
        if ((in.name && *in.name != u.name) || (in.email && *in.email != u.email)) {
            throw validation_error(in.name && *in.name != u.name ? "name" : "email",
                                   "Name and e-mail of a user are fixed.");
        }
        if (in.role) {
            // The last-administrator check runs on a copy with the new role, before the real user
            // changes.
            User after = u;
            after.role = *in.role;
            keep_an_administrator(c, u, is_active_administrator(after));
            u.role = *in.role;
        }
        if (in.authorized_business_unit_ids) {
            u.authorized_business_unit_ids =
                checked_units(c, u.tenant_id, *in.authorized_business_unit_ids);
        }
        if (in.locale) {
            u.locale = *in.locale;
        }
        u.updated_at = clock::iso8601(clock::now_ms());
        store::user_store::update(c, u);
        return u;
    });
}

void UserService::set_active(const Caller& caller, const std::string& id, bool active) {
    require_role(caller, Role::tenant_admin);
    context_.db.write([&](Connection& c) {
        User u = manageable(c, caller, id);
        // The state after the change is active with an administrator role; deactivating the last
        // active administrator fails with 409, activating passes.
        keep_an_administrator(c, u, active && u.role >= Role::tenant_admin);
        u.active = active;
        u.updated_at = clock::iso8601(clock::now_ms());
        store::user_store::update(c, u);
        if (!active) {
            // Sessions are revoked in the same write, so a deactivated user loses them together
            // with the flag change.
            store::identity_store::revoke_user_sessions(c, u.aggregate_id, clock::now_s());
        }
    });
}

void UserService::remove(const Caller& caller, const std::string& id) {
    require_role(caller, Role::tenant_admin);
    context_.db.write([&](Connection& c) {
        // Deletion counts as no longer being an administrator, so the last active one cannot be
        // removed.
        keep_an_administrator(c, manageable(c, caller, id), false);
        store::user_store::remove(c, id);
    });
}

} // namespace korvel::service
