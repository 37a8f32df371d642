/*
 * Cuts a batch of recognised pages into separate documents. page_of_n looks through each phrase
 * for a page mark: either the words "page N of M" in one of the languages listed in the language
 * data, or a lone "a/b". split_points walks the pages in order. On each page it reads that mark
 * and also runs the field search on the page by itself to get its invoice number. It keeps the
 * invoice number of the document in progress so it can compare later pages against it.
 */
#include "splitter.h"

#include "fields.h"
#include "language_data.h"

#include <cstdlib>
#include <sstream>

namespace korvel::extraction {

namespace {

bool in(const std::vector<std::string>& words, const std::string& w) {
    for (const auto& x : words)
        if (x == w)
            return true;
    return false;
}

// The field search runs on this one page alone, into a fresh result, so the invoice number it
// finds comes from this page only and not from its neighbours.
std::optional<std::string> invoice_number(const PageLines& page) {
    ExtractionResult r;
    r.fields = empty_fields();
    find_fields({page}, r);
    return r.value(FieldKey::InvoiceNumber);
}

// Only one to four digits pass, so std::atoi never sees a sign or a value that could overflow.
bool number(const std::string& s) {
    return !s.empty() && s.size() <= 4 && s.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::optional<std::pair<int, int>> page_of_n(const PageLines& page) {
    const auto& data = language_data();
    const auto& page_words = data.group("page_word");
    const auto& of_words = data.group("of_word");
    for (const auto& line : page.lines)
        for (const auto& p : line.phrases) {
            std::istringstream in_words(p.folded);
            std::vector<std::string> w;
            for (std::string s; in_words >> s;)
                w.push_back(s);
            // The window is four words, page-word, number, of-word, number, so "page 2 of 3" gives
            // (2, 3); this form has no range check.
            for (size_t i = 0; i + 3 < w.size(); ++i) {
                if (in(page_words, w[i]) && number(w[i + 1]) && in(of_words, w[i + 2]) &&
                    number(w[i + 3]))
                    return std::pair{std::atoi(w[i + 1].c_str()), std::atoi(w[i + 3].c_str())};
            }
            // "2/3" standing alone.
            const auto slash = p.text.find('/');
            if (p.words.size() == 1 && slash != std::string::npos &&
                number(p.text.substr(0, slash)) && number(p.text.substr(slash + 1))) {
                const int a = std::atoi(p.text.substr(0, slash).c_str());
                const int b = std::atoi(p.text.substr(slash + 1).c_str());
                // Guards against dates and similar numbers: "12/2024" fails because b is over 50,
                // and "3/2" fails because a is greater than b.
                if (a >= 1 && a <= b && b <= 50)
                    return std::pair{a, b};
            }
        }
    return std::nullopt;
}

std::vector<std::pair<int, int>> split_points(const std::vector<PageLines>& pages) {
    std::vector<std::pair<int, int>> out;
    std::optional<std::string> current;
    for (size_t i = 0; i < pages.size(); ++i) {
        const auto mark = page_of_n(pages[i]);
        const auto num = invoice_number(pages[i]);
        // The first page always opens a document. When a page mark is present it decides alone, so
        // a "page 2 of 3" continues the document even under a different invoice number.
        bool start = i == 0;
        if (!start && mark)
            start = mark->first == 1;
        else if (!start && num && current && *num != *current)
            start = true;
        if (start) {
            out.emplace_back(static_cast<int>(i), 1);
            // The new document's number may be empty; the first later page that names one then
            // fills it in below.
            current = num;
        } else {
            // out is never empty here, because page 0 always starts a document.
            ++out.back().second;
            if (!current)
                current = num;
        }
    }
    return out;
}

} // namespace korvel::extraction
