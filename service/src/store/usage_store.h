#pragma once

#include "store/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::store {

// Half-open range of instants [start_ms, end_ms), milliseconds since the epoch.
struct TimeRange {
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
};

struct UnitUsage {
    std::string business_unit_id;
    std::int64_t documents = 0;
    std::int64_t pages = 0;
};

namespace usage_store {

// Counts a document received at `received_at_ms`.
void record(Connection& c, const std::string& tenant_id, const std::string& business_unit_id,
            const std::string& document_id, std::int64_t received_at_ms, int pages);
// A part cut from a received batch: `part_id` counts `pages`, received when the batch was. The
// part may be the batch's own record (its first part), which then counts only its own pages.
void record_part(Connection& c, const std::string& batch_id, const std::string& part_id, int pages);
// Moves a document's receipt to another instant (test endpoints only). False when unknown.
bool set_received_at(Connection& c, const std::string& document_id, std::int64_t received_at_ms);

// Documents and pages of the tenant received in `range`, per business unit, optionally of one.
std::vector<UnitUsage> per_unit(Connection& c, const std::string& tenant_id, const TimeRange& range,
                                const std::optional<std::string>& business_unit_id);
// Documents and pages of the tenant received in `range`.
UnitUsage total(Connection& c, const std::string& tenant_id, const TimeRange& range);

// The tenant's IANA time zone; nullopt when the tenant does not exist.
std::optional<std::string> time_zone(Connection& c, const std::string& tenant_id);

} // namespace usage_store
} // namespace korvel::store
