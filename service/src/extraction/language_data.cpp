/*
 * Builds the merged label, month and per-language word tables from the compiled-in language files,
 * and uses those words to name a page's language. parse_language_files folds every text with
 * fold(), so lookups compare with folded page text. language_data() parses once and keeps the
 * result in a function-local static, which page_language and the month lookups in parse.cpp read.
 */
#include "language_data.h"

#include "language_files.h"
#include "parse.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace korvel::extraction {

// Unknown groups answer a static empty list, so the returned reference can be held and iterated
// without a check.
const std::vector<std::string>& LanguageData::group(const std::string& name) const {
    static const std::vector<std::string> none;
    auto it = labels.find(name);
    return it == labels.end() ? none : it->second;
}

LanguageData parse_language_files(const std::vector<std::string_view>& files) {
    LanguageData data;
    for (auto text : files) {
        // Parsed without exceptions: a syntax error gives a discarded value, reported as
        // std::invalid_argument like a file lacking either key.
        const auto json = nlohmann::json::parse(text, nullptr, false);
        if (json.is_discarded() || !json.contains("labels") || !json.contains("months"))
            throw std::invalid_argument("language file is not a labels object");
        // A file without an "ocr" entry adds its words under the empty key.
        auto& words = data.words_by_ocr_language[json.value("ocr", "")];
        // Only whitespace-separated words of three or more bytes are kept, so short words such as
        // "za" never count towards a language.
        const auto add_words = [&words](const std::string& folded) {
            std::istringstream in(folded);
            for (std::string w; in >> w;)
                if (w.size() >= 3)
                    words.insert(w);
        };
        // Months are numbered by position in the outer array, so the third list of names gives 3;
        // emplace keeps the first number given for a folded name, across files too.
        int month = 0;
        for (const auto& names : json.at("months")) {
            ++month;
            for (const auto& n : names) {
                data.months.emplace(fold(n.get<std::string>()), month);
                add_words(fold(n.get<std::string>()));
            }
        }
        for (const auto& [group, labels] : json.at("labels").items())
            for (const auto& l : labels) {
                auto& list = data.labels[group];
                const auto folded = fold(l.get<std::string>());
                if (std::find(list.begin(), list.end(), folded) == list.end())
                    list.push_back(folded);
                add_words(folded);
            }
    }
    // Longer labels first, so "skupaj za placilo" is tried before "skupaj".
    for (auto& [group, list] : data.labels)
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return data;
}

std::string page_language(const std::vector<std::string>& folded_texts) {
    const auto& by_language = language_data().words_by_ocr_language;
    std::set<std::string> page_words;
    for (const auto& text : folded_texts) {
        std::istringstream in(text);
        for (std::string w; in >> w;)
            page_words.insert(w);
    }
    // Each distinct page word scores 1, split evenly over the languages that know it: a word three
    // languages share gives each 1/3.
    std::map<std::string, double> score;
    for (const auto& word : page_words) {
        std::vector<const std::string*> speakers;
        for (const auto& [language, words] : by_language)
            if (words.contains(word))
                speakers.push_back(&language);
        for (const auto* language : speakers)
            score[*language] += 1.0 / static_cast<double>(speakers.size());
    }
    // A page shows its language in a few label words at least, and in a whole word more than
    // any other (Czech and Slovak share most of theirs): a word or two is what invoices
    // borrow ("IBAN", "Total").
    constexpr double kEnough = 2.0, kAhead = 0.9;
    std::string top;
    double top_score = 0, second = 0;
    // Comparisons are strict, so a language tying the leader becomes second, the gap is 0 and the
    // answer is "".
    for (const auto& [language, s] : score) {
        if (s > top_score) {
            second = top_score;
            top_score = s;
            top = language;
        } else if (s > second) {
            second = s;
        }
    }
    // Example: three words only one language knows plus one shared with another give 3.5 against
    // 0.5, so the first is named.
    return top_score >= kEnough && top_score - second >= kAhead ? top : "";
}

// If parsing throws, the static stays uninitialised and the next call parses again.
const LanguageData& language_data() {
    static const LanguageData data = parse_language_files(language_files());
    return data;
}

} // namespace korvel::extraction
