/*
 * Folds text for label matching. Letters with the listed diacritics become their plain ASCII
 * letter, ASCII letters and digits are lower-cased, and % is kept. Every other character becomes a
 * separator, and a run of separators turns into one space. For example, "Št. računa:" folds to "st
 * racuna".
 */
#include "parse.h"

#include <cctype>
#include <vector>

namespace korvel::extraction {

namespace {

// Letters with diacritics of the languages read, folded to their plain letter so that a label
// matches whether the page (or OCR) kept the marks or not.
char plain_letter(std::string_view s, size_t i, size_t& length) {
    static const std::pair<char, std::vector<std::string_view>> kLetters[] = {
        {'a', {"ä", "Ä", "à", "á", "â", "À", "Á", "Â", "ą", "Ą", "å", "Å"}},
        {'c', {"č", "Č", "ć", "Ć", "ç", "Ç"}},
        {'d', {"đ", "Đ", "ď", "Ď"}},
        {'e', {"é", "è", "ê", "ë", "É", "È", "Ê", "ě", "Ě", "ę", "Ę"}},
        {'i', {"í", "ì", "î", "ï", "Í", "Î"}},
        {'l', {"ł", "Ł", "ľ", "Ľ", "ĺ", "Ĺ"}},
        {'n', {"ń", "Ń", "ň", "Ň", "ñ", "Ñ"}},
        {'o', {"ö", "Ö", "ó", "ò", "ô", "Ó", "Ô", "ő", "Ő"}},
        {'r', {"ř", "Ř", "ŕ", "Ŕ"}},
        {'s', {"š", "Š", "ß", "ś", "Ś"}},
        {'t', {"ť", "Ť"}},
        {'u', {"ü", "Ü", "ú", "ù", "û", "Ú", "ů", "Ů", "ű", "Ű"}},
        {'y', {"ý", "Ý"}},
        {'z', {"ž", "Ž", "ź", "Ź", "ż", "Ż"}},
    };
    // An ASCII byte is never looked up in the table. length is written only when a form matches.
    if (static_cast<unsigned char>(s[i]) < 0x80)
        return 0;
    for (const auto& [letter, forms] : kLetters)
        for (auto form : forms)
            if (s.substr(i, form.size()) == form) {
                length = form.size();
                return letter;
            }
    return 0;
}

} // namespace

std::string fold(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        // plain_letter has set n to the matched form's byte length.
        if (const char letter = plain_letter(s, i, n)) {
            out += letter;
        } else if (c < 0x80 && (std::isalnum(c) || c == '%')) {
            out += static_cast<char>(std::tolower(c));
            n = 1;
        } else {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            // An unlisted character is skipped whole, by the width its UTF-8 lead byte gives, so
            // its continuation bytes add no separators of their own. No space is added at the
            // start or after another space.
            n = c < 0x80 ? 1 : (c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2);
        }
        i += n;
    }
    // A separator left by trailing punctuation is dropped, so "Nr.:" folds to "nr".
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace korvel::extraction
