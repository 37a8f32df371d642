/*
 * Manages the user accounts of the caller's tenant. Every method requires at least TENANT_ADMIN
 * rank and only touches users whose tenant_id equals caller.tenant_id. Changes go through
 * manageable, which also keeps callers off their own account and off higher-ranked users. Role
 * grants go through checked_role, so nobody can hand out a role ranked above their own.
 * Business-unit lists are checked against the tenant's units by checked_units, inside the same
 * write transaction that stores the user, and creation mails a temporary password from within that
 * transaction.
 */
#include "service/user_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/json_input.h"
#include "service/paging.h"
#include "service/password.h"
#include "store/business_unit_store.h"
#include "store/identity_store.h"
#include "store/user_store.h"

#include <regex>
#include <set>

namespace korvel::service {

using store::Connection;
using store::User;

namespace {
// Every role a body may name; checked_role passes all five to one_of, so any other text is
// refused.
const char* all_roles[] = {"BU_READ_ONLY_USER", "BU_USER", "BU_ADMIN", "TENANT_ADMIN", "ADMIN"};

// Returns an empty string when the role is absent and not required; update reads that as "no
// change".
std::string checked_role(const Caller& caller, input::Fields& fields, bool required) {
    auto role = fields.one_of(
        "role", {all_roles[0], all_roles[1], all_roles[2], all_roles[3], all_roles[4]});
    if (!role) {
        if (required) {
            throw validation_error("role", "Field 'role' is required.");
        }
        return {};
    }
    // A role of the caller's own rank may be given; only a higher-ranked one is refused.
    if (rank_of(*role) > caller.rank()) {
        throw forbidden("A role above your own cannot be given.");
    }
    return *role;
}

// Characters of every class the password rule asks for, so a temporary password always passes it.
std::string temporary_password() {
    return crypto::random_token(12) + "aA1!";
}
} // namespace

// password_hash, account_status and the timestamps stay out of the answer.
json UserService::to_json(const User& u) {
    return {{"aggregate_id", u.aggregate_id},
            {"tenant_id", u.tenant_id},
            {"name", u.name},
            {"email", u.email},
            {"role", u.role},
            {"authorized_business_unit_ids", u.authorized_business_unit_ids},
            {"active", u.active},
            {"locale", u.locale}};
}

std::vector<std::string> UserService::checked_units(Connection& c, const std::string& tenant_id,
                                                    const std::vector<std::string>& ids) {
    // "*" alone stands for all units and is returned without a database lookup.
    if (ids.size() == 1 && ids.front() == "*") {
        return ids;
    }
    if (ids.empty()) {
        throw validation_error("authorized_business_unit_ids",
                               "At least one business unit (or \"*\") is needed.");
    }
    const auto found = store::business_unit_store::existing_ids(c, tenant_id, ids);
    // Duplicates are collapsed before the counts are compared. For ["a","a","b"], two distinct ids
    // must exist among the tenant's units, and the result is ["a","b"], sorted and without
    // repeats.
    const std::set<std::string> unique(ids.begin(), ids.end());
    if (found.size() != unique.size()) {
        throw validation_error("authorized_business_unit_ids", "Unknown business unit.");
    }
    return {unique.begin(), unique.end()};
}

User UserService::manageable(Connection& c, const Caller& caller, const std::string& id) const {
    auto user = store::user_store::find(c, id);
    // A user of another tenant is reported as missing, not forbidden.
    if (!user || user->tenant_id != caller.tenant_id) {
        throw not_found("User");
    }
    // The caller's own account and higher-ranked users are refused with 403; a user of equal rank
    // may be managed.
    if (user->aggregate_id == caller.user.aggregate_id) {
        throw forbidden("Your own account cannot be changed here.");
    }
    if (rank_of(user->role) > caller.rank()) {
        throw forbidden();
    }
    return *user;
}

json UserService::list(const Caller& caller, const std::optional<store::Page>& page) const {
    require_rank(caller, "TENANT_ADMIN");
    return context_.db.read([&](Connection& c) {
        return list_answer(store::user_store::list(c, caller.tenant_id, page), page, to_json);
    });
}

json UserService::get(const Caller& caller, const std::string& id) const {
    require_rank(caller, "TENANT_ADMIN");
    // Unlike update and remove, reading skips manageable, so the caller's own account and
    // higher-ranked users of the tenant can be read.
    return context_.db.read([&](Connection& c) {
        auto user = store::user_store::find(c, id);
        if (!user || user->tenant_id != caller.tenant_id) {
            throw not_found("User");
        }
        return to_json(*user);
    });
}

json UserService::create(const Caller& caller, const json& body) {
    require_rank(caller, "TENANT_ADMIN");
    input::Fields fields(body);
    // The tenant always comes from the caller, never from the body.
    fields.ignore({"aggregate_id", "active", "tenant_id"});
    User u;
    u.aggregate_id = crypto::uuid4();
    u.tenant_id = caller.tenant_id;
    u.name = fields.required_text("name");
    u.email = fields.required_text("email");
    static const std::regex email(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
    if (!std::regex_match(u.email, email)) {
        throw validation_error("email", "Not an e-mail address.");
    }
    u.role = checked_role(caller, fields, true);
    // Without a list the new user gets "*", meaning all units.
    const auto units =
        fields.text_list("authorized_business_unit_ids").value_or(std::vector<std::string>{"*"});
    u.locale = fields.one_of("locale", {"sl", "en"}).value_or("sl");
    fields.reject_unknown();
    // The clear password exists only in memory and in the mail; the account is flagged
    // force_change_password.
    const std::string secret = temporary_password();
    u.password_hash = password::hash(secret);
    u.account_status = store::AccountStatus::force_change_password;
    u.password_set_at = clock::now_s();
    u.created_at = u.updated_at = clock::iso8601(clock::now_ms());
    return context_.db.write([&](Connection& c) {
        // Units are checked inside the write. The mail is sent only after the insert, from inside
        // the same write.
        u.authorized_business_unit_ids = checked_units(c, u.tenant_id, units);
        store::user_store::insert(c, u);
        mail_.send(u.email, "temporary_password", secret);
        return to_json(u);
    });
}

json UserService::update(const Caller& caller, const std::string& id, const json& body) {
    require_rank(caller, "TENANT_ADMIN");
    input::Fields fields(body);
    fields.ignore({"aggregate_id", "active", "tenant_id"});
    const auto name = fields.text("name");
    const auto email = fields.text("email");
    const std::string role = checked_role(caller, fields, false);
    const auto units = fields.text_list("authorized_business_unit_ids");
    const auto locale = fields.one_of("locale", {"sl", "en"});
    fields.reject_unknown();
    return context_.db.write([&](Connection& c) {
        User u = manageable(c, caller, id);
        // Name and e-mail may be sent only with their current values. Sending the stored name with
        // a new e-mail is refused on "email".
        if ((name && *name != u.name) || (email && *email != u.email)) {
            throw validation_error(name && *name != u.name ? "name" : "email",
                                   "Name and e-mail of a user are fixed.");
        }
        // An empty role means none was sent, so the stored role stays.
        if (!role.empty()) {
            u.role = role;
        }
        if (units) {
            u.authorized_business_unit_ids = checked_units(c, u.tenant_id, *units);
        }
        if (locale) {
            u.locale = *locale;
        }
        u.updated_at = clock::iso8601(clock::now_ms());
        store::user_store::update(c, u);
        return to_json(u);
    });
}

void UserService::set_active(const Caller& caller, const std::string& id, const json& body) {
    require_rank(caller, "TENANT_ADMIN");
    input::Fields fields(body);
    const bool active = fields.required_boolean("active");
    fields.reject_unknown();
    context_.db.write([&](Connection& c) {
        User u = manageable(c, caller, id);
        u.active = active;
        u.updated_at = clock::iso8601(clock::now_ms());
        store::user_store::update(c, u);
        // Deactivating also revokes the user's sessions in the same transaction; reactivating
        // restores none of them.
        if (!active) {
            store::identity_store::revoke_user_sessions(c, u.aggregate_id, clock::now_s());
        }
    });
}

void UserService::remove(const Caller& caller, const std::string& id) {
    require_rank(caller, "TENANT_ADMIN");
    context_.db.write([&](Connection& c) {
        // Called only for its checks: another tenant, the caller's own account or a higher rank
        // stops the delete.
        manageable(c, caller, id);
        store::user_store::remove(c, id);
    });
}

} // namespace korvel::service
