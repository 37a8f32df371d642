#pragma once

#include "store/business_unit_record.h"
#include "store/database.h"
#include "store/page.h"

namespace korvel::store::business_unit_store {

std::optional<BusinessUnit> find(Connection& c, const std::string& id);
// `allowed` limits the list to these ids; nullopt means every unit of the tenant.
std::vector<ListedUnit> list(Connection& c, const std::string& tenant_id,
                             const std::optional<std::vector<std::string>>& allowed,
                             const std::optional<Page>& page);
// Ids of `ids` that are business units of the tenant.
std::vector<std::string> existing_ids(Connection& c, const std::string& tenant_id,
                                      const std::vector<std::string>& ids);
// The unit whose import mailbox is `email`, whatever the case of its letters.
std::optional<BusinessUnit> find_by_inbox(Connection& c, const std::string& email);
bool inbox_taken(Connection& c, const std::string& email, const std::string& except_id);
void insert(Connection& c, const BusinessUnit& unit);
void update(Connection& c, const BusinessUnit& unit);
bool remove(Connection& c, const std::string& id);

} // namespace korvel::store::business_unit_store
