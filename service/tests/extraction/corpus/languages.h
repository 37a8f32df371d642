#pragma once

#include <array>
#include <vector>

namespace korvel::corpus {

// The language an invoice is written in; its supplier is of that country (English: Slovenian).
enum class Language { Sl, En, De, Hr, It };

// All that follows from the language an invoice is written in.
struct Locale {
    const char*
        ocr_languages; // the OCR data a reader of such invoices loads, the most likely first
    std::vector<const char*> company_words; // a supplier's name: one of these and a legal form
    std::vector<const char*> legal_forms;
    std::array<const char*, 12> items; // what is sold
    std::array<const char*, 12> months;
    const char* long_date; // day, month name and year: "%d. %s %d"
};

const Locale& locale_of(Language language);

} // namespace korvel::corpus
