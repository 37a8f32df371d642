#pragma once

#include "store/page.h"

#include <optional>
#include <string>
#include <vector>

namespace korvel::service {

// Records of a list; when paged, `last_id` names the last record while more may follow.
template <class Record> struct Listing {
    std::vector<Record> records;
    bool paged = false;
    std::optional<std::string> last_id;
};

// `stopped_at`: where a store that looked through a bounded number of rows stopped before the
// page was full; the next page goes on from there.
template <class Record, class IdOf>
Listing<Record> listing(std::vector<Record> records, const std::optional<store::Page>& page,
                        IdOf id_of, std::optional<std::string> stopped_at = std::nullopt) {
    Listing<Record> result{std::move(records), page.has_value(), std::move(stopped_at)};
    if (page && !result.records.empty() && static_cast<int>(result.records.size()) == page->limit) {
        result.last_id = id_of(result.records.back());
    }
    return result;
}

} // namespace korvel::service
