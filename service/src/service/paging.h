#pragma once

#include "store/records.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace korvel::service {

// `results` of a list answer; when paged also `last_id`, null once the list has no more records.
template <class Record, class ToJson>
nlohmann::json list_answer(const std::vector<Record>& records,
                           const std::optional<store::Page>& page, ToJson to_json) {
    nlohmann::json results = nlohmann::json::array();
    for (const auto& record : records) {
        results.push_back(to_json(record));
    }
    nlohmann::json answer = {{"results", std::move(results)}};
    if (page) {
        const bool full = static_cast<int>(records.size()) == page->limit && !records.empty();
        answer["last_id"] =
            full ? nlohmann::json(records.back().aggregate_id) : nlohmann::json(nullptr);
    }
    return answer;
}

} // namespace korvel::service
