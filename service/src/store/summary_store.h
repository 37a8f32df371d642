#pragma once

#include "store/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::store::summary_store {

// What happened to one business unit's documents in a period.
struct UnitDay {
    std::string business_unit_id;
    std::string name; // empty when the unit was deleted since
    std::int64_t received = 0;
    std::int64_t confirmed = 0;
    std::int64_t exported = 0;
    std::int64_t rejected = 0;
    std::int64_t failed_extraction = 0;
};

// Per unit of the tenant, documents that reached each step between `from` and `to` (ISO 8601
// UTC text, `to` excluded), by their events; units with none are left out.
std::vector<UnitDay> unit_days(Connection& c, const std::string& tenant_id, const std::string& from,
                               const std::string& to);

std::optional<std::string> last_day(Connection& c, const std::string& tenant_id);
void set_last_day(Connection& c, const std::string& tenant_id, const std::string& day,
                  const std::string& sent_at);

} // namespace korvel::store::summary_store
