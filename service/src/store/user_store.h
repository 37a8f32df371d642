#pragma once

#include "store/database.h"
#include "store/page.h"
#include "store/user_record.h"

namespace korvel::store::user_store {

std::optional<User> find(Connection& c, const std::string& id);
// Sign-in accepts the user name or the e-mail address, in any letter case.
std::optional<User> find_by_login(Connection& c, const std::string& login);
std::vector<User> list(Connection& c, const std::string& tenant_id,
                       const std::optional<Page>& page);
void insert(Connection& c, const User& user);
void update(Connection& c, const User& user);
bool remove(Connection& c, const std::string& id);
// Active users of the tenant with the role TENANT_ADMIN or ADMIN, other than `except_id`.
int other_active_administrators(Connection& c, const std::string& tenant_id,
                                const std::string& except_id);

} // namespace korvel::store::user_store
