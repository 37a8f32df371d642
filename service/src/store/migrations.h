#pragma once

#include <string>
#include <vector>

namespace korvel::store {

struct Migration {
    int version;
    const char* name;
    const char* sql;
};

// Generated at build time from migrations/NNN_*.sql.
const std::vector<Migration>& migrations();

} // namespace korvel::store
