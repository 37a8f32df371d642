/*
 * Declares the in-memory form of one users row and its account status. A User built in code starts
 * active, confirmed, with the lowest role and the single business unit entry "*".
 */
#pragma once

#include "store/role.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvel::store {

enum class AccountStatus { unconfirmed, confirmed, force_change_password };

struct User {
    std::string aggregate_id;
    std::string tenant_id;
    std::string name;
    std::string email;
    Role role = Role::bu_read_only_user;
    std::vector<std::string> authorized_business_unit_ids{"*"};
    bool active = true;
    std::string locale = "sl";
    std::string password_hash;
    AccountStatus account_status = AccountStatus::confirmed;
    std::int64_t password_set_at = 0;
    std::string created_at;
    std::string updated_at;
};

} // namespace korvel::store
