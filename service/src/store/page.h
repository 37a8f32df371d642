#pragma once

#include <optional>
#include <string>

namespace korvel::store {

// Key-set paging: `limit` records after the record whose id is `start_key`.
struct Page {
    int limit = 0;
    std::optional<std::string> start_key;
};

} // namespace korvel::store
