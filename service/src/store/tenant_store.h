#pragma once

#include "store/database.h"
#include "store/page.h"
#include "store/tenant_record.h"

namespace korvel::store::tenant_store {

std::optional<Tenant> find(Connection& c, const std::string& id);
std::vector<Tenant> list(Connection& c, const std::optional<Page>& page);
void insert(Connection& c, const Tenant& tenant);
void update(Connection& c, const Tenant& tenant);
bool remove(Connection& c, const std::string& id);
// Whether the tenant exists and is active; a deactivated tenant keeps its data but may not act.
bool is_active(Connection& c, const std::string& id);

void add_identity_provider(Connection& c, const std::string& email_domain, const std::string& name,
                           const std::string& tenant_id);
std::optional<std::string> provider_for_domain(Connection& c, const std::string& email_domain);
// The tenant whose users sign in through the provider `name`, if it is configured.
std::vector<std::string> tenants_of_provider(Connection& c, const std::string& name);

} // namespace korvel::store::tenant_store
