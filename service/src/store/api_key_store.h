/*
 * Defines the stored form of an API key and the functions that find, list, insert, update and
 * remove such keys. Each function works on a Connection the caller supplies, so any transaction
 * around it belongs to the caller.
 */
#pragma once

#include "store/database.h"
#include "store/page.h"
#include "store/role.h"

#include <optional>
#include <string>
#include <vector>

namespace korvel::store {

// A program's key; the key itself is never stored, only its hash and its display form.
struct ApiKey {
    std::string aggregate_id;
    std::string tenant_id;
    std::string name;
    std::string value_hash;
    // A form of the key that can be shown again later; value_hash is what lookups match against.
    std::string value_display;
    // Defaults to a business-unit read-only role when no role is set.
    Role role = Role::bu_read_only_user;
    std::optional<std::string> processing_business_unit_id;
    // Stored as a JSON array in a single column.
    std::vector<std::string> authorized_business_unit_ids;
    bool active = true;
    std::string created_at;
    std::string updated_at;
};

} // namespace korvel::store

namespace korvel::store::api_key_store {

// Returns nullopt when no key has this aggregate id.
std::optional<ApiKey> find(Connection& c, const std::string& id);
std::optional<ApiKey> find_by_hash(Connection& c, const std::string& value_hash);
// With no page, every key of the tenant is returned in creation (seq) order.
std::vector<ApiKey> list(Connection& c, const std::string& tenant_id,
                         const std::optional<Page>& page);
void insert(Connection& c, const ApiKey& key);
void update(Connection& c, const ApiKey& key);
// Returns whether a key was deleted.
bool remove(Connection& c, const std::string& id);

} // namespace korvel::store::api_key_store
