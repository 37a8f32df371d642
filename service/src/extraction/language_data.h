#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::extraction {

// The words the engine looks for, merged over every language file in labels/. Every text is
// folded (see fold()) so that it compares with what was read from the page.
struct LanguageData {
    // Label group ("invoice_number", "buyer_party", "vat_rate_column"...) to its labels, longest
    // first.
    std::map<std::string, std::vector<std::string>> labels;
    // Folded month name or abbreviation to month number 1..12.
    std::map<std::string, int> months;
    // Each language file's OCR data name (Tesseract's "fra") and the folded words of its labels
    // and months, by which a page shows its language.
    std::map<std::string, std::set<std::string>> words_by_ocr_language;

    const std::vector<std::string>& group(const std::string& name) const;
};

const LanguageData& language_data();

// The OCR data name of the language whose label words the page's folded texts show by a
// whole word more than any other's, or "" when none stands out. A word several languages share
// counts for each of them in part.
std::string page_language(const std::vector<std::string>& folded_texts);

// Parses one language file; throws std::invalid_argument on a malformed file.
LanguageData parse_language_files(const std::vector<std::string_view>& files);

} // namespace korvel::extraction
