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

template <class Record, class IdOf>
Listing<Record> listing(std::vector<Record> records, const std::optional<store::Page>& page,
                        IdOf id_of) {
    Listing<Record> result{std::move(records), page.has_value(), std::nullopt};
    if (page && !result.records.empty() && static_cast<int>(result.records.size()) == page->limit) {
        result.last_id = id_of(result.records.back());
    }
    return result;
}

} // namespace korvel::service
