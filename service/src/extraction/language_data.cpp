#include "language_data.h"

#include "language_files.h"
#include "parse.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace korvel::extraction {

const std::vector<std::string>& LanguageData::group(const std::string& name) const {
    static const std::vector<std::string> none;
    auto it = labels.find(name);
    return it == labels.end() ? none : it->second;
}

LanguageData parse_language_files(const std::vector<std::string_view>& files) {
    LanguageData data;
    for (auto text : files) {
        const auto json = nlohmann::json::parse(text, nullptr, false);
        if (json.is_discarded() || !json.contains("labels") || !json.contains("months"))
            throw std::invalid_argument("language file is not a labels object");
        int month = 0;
        for (const auto& names : json.at("months")) {
            ++month;
            for (const auto& n : names)
                data.months.emplace(fold(n.get<std::string>()), month);
        }
        for (const auto& [group, labels] : json.at("labels").items())
            for (const auto& l : labels) {
                auto& list = data.labels[group];
                const auto folded = fold(l.get<std::string>());
                if (std::find(list.begin(), list.end(), folded) == list.end())
                    list.push_back(folded);
            }
    }
    // Longer labels first, so "skupaj za placilo" is tried before "skupaj".
    for (auto& [group, list] : data.labels)
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return data;
}

const LanguageData& language_data() {
    static const LanguageData data = parse_language_files(language_files());
    return data;
}

} // namespace korvel::extraction
