#pragma once

#include "core/enum_text.h"

namespace korvel::store {

// What a user or a program's key may do; each role may do all that the ones before it may.
enum class Role { bu_read_only_user = 1, bu_user, bu_admin, tenant_admin, admin };

inline constexpr EnumText<Role, 5> kRoleText{"role",
                                             {{
                                                 {Role::bu_read_only_user, "BU_READ_ONLY_USER"},
                                                 {Role::bu_user, "BU_USER"},
                                                 {Role::bu_admin, "BU_ADMIN"},
                                                 {Role::tenant_admin, "TENANT_ADMIN"},
                                                 {Role::admin, "ADMIN"},
                                             }}};

} // namespace korvel::store
