/*
 * Manages a tenant's API keys for tenant administrators and above. A new key's value is random and
 * is stored only as its SHA-256 and a masked display form; the value itself is handed back once in
 * CreatedApiKey. Updates, activation and removal go through own, which limits them to keys of the
 * caller's tenant whose role the caller reaches. apply merges the members present in an
 * ApiKeyInput and keeps the processing unit within the authorized units. Each change runs inside
 * one database write.
 */
#include "service/identity/api_key_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "service/organisation/user_service.h"
#include "store/business_unit_store.h"

#include <algorithm>

namespace korvel::service {

using store::ApiKey;
using store::Connection;

namespace {
// 30 random bytes: 40 characters of URL-safe text.
constexpr std::size_t key_entropy_bytes = 30;
constexpr std::size_t shown_characters = 4;
} // namespace

std::string ApiKeyService::display_form(const std::string& value) {
    const std::size_t shown = std::min(shown_characters, value.size());
    // A 40-character key shows its first 4 characters and 36 asterisks. A 3-character key shows
    // whole with no asterisks, because shown is clamped to the size.
    return value.substr(0, shown) + std::string(value.size() - shown, '*');
}

ApiKey ApiKeyService::own(Connection& c, const Caller& caller, const std::string& id) const {
    auto key = store::api_key_store::find(c, id);
    if (!key || key->tenant_id != caller.tenant_id) {
        throw not_found("API key");
    }
    // Even within the tenant, a caller cannot touch a key whose role is above their own.
    if (!caller.at_least(key->role)) {
        throw forbidden();
    }
    return *key;
}

void ApiKeyService::apply(Connection& c, const Caller& caller, ApiKey& key,
                          const ApiKeyInput& in) const {
    if (in.name) {
        if (in.name->empty()) {
            throw validation_error("name", "Field 'name' is required.");
        }
        key.name = *in.name;
    }
    if (in.role) {
        if (!caller.at_least(*in.role)) {
            throw forbidden("A role above your own cannot be given.");
        }
        key.role = *in.role;
    }
    // There are three states. An absent member leaves the unit as it is, a present nullopt clears
    // it, and a present id sets it once the unit is found in the key's tenant.
    if (in.processing_business_unit_id) {
        const auto& unit_id = *in.processing_business_unit_id;
        if (unit_id) {
            const auto unit = store::business_unit_store::find(c, *unit_id);
            if (!unit || unit->tenant_id != key.tenant_id) {
                throw validation_error("business_unit_id", "Unknown business unit.");
            }
        }
        key.processing_business_unit_id = unit_id;
    }
    if (in.authorized_business_unit_ids) {
        key.authorized_business_unit_ids =
            UserService::checked_units(c, key.tenant_id, *in.authorized_business_unit_ids);
    }
    // Documents a key files under its processing unit must stay within its reach.
    auto& units = key.authorized_business_unit_ids;
    // This runs on every apply, not only when the units change. For example, units ["u1"] with
    // processing unit "u2" become ["u1","u2"]; with "*" nothing is added.
    if (key.processing_business_unit_id &&
        std::find(units.begin(), units.end(), "*") == units.end() &&
        std::find(units.begin(), units.end(), *key.processing_business_unit_id) == units.end()) {
        units.push_back(*key.processing_business_unit_id);
    }
}

Listing<ApiKey> ApiKeyService::list(const Caller& caller,
                                    const std::optional<store::Page>& page) const {
    require_role(caller, Role::tenant_admin);
    return listing(context_.db.read([&](Connection& c) {
        return store::api_key_store::list(c, caller.tenant_id, page);
    }),
                   page, [](const ApiKey& k) { return k.aggregate_id; });
}

ApiKey ApiKeyService::get(const Caller& caller, const std::string& id) const {
    require_role(caller, Role::tenant_admin);
    return context_.db.read([&](Connection& c) {
        auto key = store::api_key_store::find(c, id);
        // Operators open links to any tenant's keys; the answer names the tenant to switch to.
        if (!key || (key->tenant_id != caller.tenant_id && !caller.is_admin())) {
            throw not_found("API key");
        }
        return *key;
    });
}

CreatedApiKey ApiKeyService::create(const Caller& caller, const ApiKeyInput& in) {
    require_role(caller, Role::tenant_admin);
    // Create checks name, role and units up front, because apply only checks the members that are
    // present.
    if (!in.name || in.name->empty()) {
        throw validation_error("name", "Field 'name' is required.");
    }
    if (!in.role) {
        throw validation_error("role", "Field 'role' is required.");
    }
    if (!in.authorized_business_unit_ids) {
        throw validation_error("authorized_business_unit_ids",
                               "At least one business unit (or \"*\") is needed.");
    }
    CreatedApiKey created;
    created.value = crypto::random_token(key_entropy_bytes);
    ApiKey& key = created.record;
    key.aggregate_id = crypto::uuid4();
    key.tenant_id = caller.tenant_id;
    key.value_hash = crypto::sha256_hex(created.value);
    key.value_display = display_form(created.value);
    key.created_at = key.updated_at = clock::iso8601(clock::now_ms());
    context_.db.write([&](Connection& c) {
        // apply runs inside the write, so the unit lookups and the insert use the same connection;
        // a throwing check stops before the insert.
        apply(c, caller, key, in);
        store::api_key_store::insert(c, key);
    });
    return created;
}

ApiKey ApiKeyService::update(const Caller& caller, const std::string& id, const ApiKeyInput& in) {
    require_role(caller, Role::tenant_admin);
    return context_.db.write([&](Connection& c) {
        ApiKey key = own(c, caller, id);
        apply(c, caller, key, in);
        key.updated_at = clock::iso8601(clock::now_ms());
        store::api_key_store::update(c, key);
        return key;
    });
}

void ApiKeyService::set_active(const Caller& caller, const std::string& id, bool active) {
    require_role(caller, Role::tenant_admin);
    context_.db.write([&](Connection& c) {
        ApiKey key = own(c, caller, id);
        key.active = active;
        key.updated_at = clock::iso8601(clock::now_ms());
        store::api_key_store::update(c, key);
    });
}

void ApiKeyService::remove(const Caller& caller, const std::string& id) {
    require_role(caller, Role::tenant_admin);
    context_.db.write([&](Connection& c) {
        // own is called only for its checks: it throws for a foreign key, or a key above the
        // caller's role, before anything is removed.
        own(c, caller, id);
        store::api_key_store::remove(c, id);
    });
}

} // namespace korvel::service
