/*
 * Finds calendar dates in OCR text and answers them as "YYYY-MM-DD". tokens splits the text into
 * number, word and single-character mark tokens. parse_date scans those tokens for numeric or
 * month-name patterns at every position. parse_written_date accepts only a text that is a day, a
 * month word and a year and nothing more. Both resolve month words through month_of and the shared
 * language data, and both check the date exists with date_text before answering.
 */
#include "characters.h"
#include "checks.h"
#include "language_data.h"
#include "parse.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace korvel::extraction {

namespace {

// One piece of the text; space_before tells whether a space or tab preceded it.
struct Token {
    enum Kind { Number, Word, Mark } kind;
    std::string text;
    bool space_before = false;
};

// Spaces and tabs only set space_before. Runs of digits become Number, and runs of letters become
// Word. Bytes of 0x80 and above count as letters, so a multibyte letter stays inside its Word.
// Every other character, a newline included, is a one-character Mark.
std::vector<Token> tokens(std::string_view s) {
    std::vector<Token> out;
    bool space = false;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == ' ' || c == '\t') {
            space = true;
            ++i;
        } else if (is_digit(c)) {
            size_t j = i;
            while (j < s.size() && is_digit(s[j]))
                ++j;
            out.push_back({Token::Number, std::string(s.substr(i, j - i)), space});
            i = j;
            space = false;
        } else if (is_alpha(c) || static_cast<unsigned char>(c) >= 0x80) {
            size_t j = i;
            while (j < s.size() && (is_alpha(s[j]) || static_cast<unsigned char>(s[j]) >= 0x80))
                ++j;
            out.push_back({Token::Word, std::string(s.substr(i, j - i)), space});
            i = j;
            space = false;
        } else {
            out.push_back({Token::Mark, std::string(1, c), space});
            ++i;
            space = false;
        }
    }
    return out;
}

// Refuses dates that do not exist, so "31.02.2026" yields nothing.
std::optional<std::string> date_text(int y, int m, int d) {
    if (!date_exists(y, m, d))
        return std::nullopt;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return std::string(buf);
}

// Folds the word before the lookup; 0 means no month, and every caller treats it so.
int month_of(const std::string& word) {
    const auto& months = language_data().months;
    auto it = months.find(fold(word));
    return it == months.end() ? 0 : it->second;
}

// "26" gives 2026; lengths other than two or four give 0.
int year_of(const std::string& digits) {
    int y = std::atoi(digits.c_str());
    if (digits.size() == 2)
        return 2000 + y;
    return digits.size() == 4 ? y : 0;
}

} // namespace

std::optional<std::string> parse_date(std::string_view text) {
    const auto t = tokens(text);
    auto num = [&](size_t i, size_t min, size_t max) {
        return i < t.size() && t[i].kind == Token::Number && t[i].text.size() >= min &&
               t[i].text.size() <= max;
    };
    auto mark = [&](size_t i, std::string_view marks) {
        return i < t.size() && t[i].kind == Token::Mark &&
               marks.find(t[i].text[0]) != std::string_view::npos;
    };
    auto word = [&](size_t i) { return i < t.size() && t[i].kind == Token::Word; };
    // Tries the four patterns at each token in order, and the first existing date wins. A date
    // refused at one position lets the scan go on. Numeric dates with separators are read day
    // first: "01/02/2026" gives "2026-02-01".
    for (size_t i = 0; i < t.size(); ++i) {
        // 2026-01-15
        if (num(i, 4, 4) && mark(i + 1, "-") && num(i + 2, 1, 2) && mark(i + 3, "-") &&
            num(i + 4, 1, 2)) {
            if (auto d = date_text(std::atoi(t[i].text.c_str()), std::atoi(t[i + 2].text.c_str()),
                                   std::atoi(t[i + 4].text.c_str())))
                return d;
        }
        // 15.01.2026, 15. 1. 2026, 15/01/2026, 15-01-2026, 15.01.26
        if (num(i, 1, 2) && mark(i + 1, "./-") && num(i + 2, 1, 2) && mark(i + 3, "./-") &&
            t[i + 1].text == t[i + 3].text && (num(i + 4, 4, 4) || num(i + 4, 2, 2))) {
            // Both marks must be the same, so "15.01/2026" does not match. Only this form accepts
            // a two-digit year.
            if (auto d = date_text(year_of(t[i + 4].text), std::atoi(t[i + 2].text.c_str()),
                                   std::atoi(t[i].text.c_str())))
                return d;
        }
        // 15. januar 2026, 15 Jan 2026, 15. jan. 2026
        {
            // Optional dots after the day and the month word allow "15. jan. 2026". The year must
            // have four digits.
            size_t j = i + 1;
            if (num(i, 1, 2)) {
                if (mark(j, "."))
                    ++j;
                if (word(j)) {
                    const int month = month_of(t[j].text);
                    size_t k = j + 1;
                    if (mark(k, "."))
                        ++k;
                    if (month && num(k, 4, 4))
                        if (auto d = date_text(std::atoi(t[k].text.c_str()), month,
                                               std::atoi(t[i].text.c_str())))
                            return d;
                }
            }
        }
        // January 15, 2026
        if (word(i)) {
            // An optional dot after the month and comma after the day allow "Jan. 15, 2026".
            const int month = month_of(t[i].text);
            size_t j = i + 1;
            if (month && mark(j, "."))
                ++j;
            if (month && num(j, 1, 2)) {
                size_t k = j + 1;
                if (mark(k, ","))
                    ++k;
                if (num(k, 4, 4))
                    if (auto d = date_text(std::atoi(t[k].text.c_str()), month,
                                           std::atoi(t[j].text.c_str())))
                        return d;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> parse_written_date(std::string_view text) {
    const auto t = tokens(text);
    std::vector<Token> kept; // without the dots and the comma a written date may carry
    for (const auto& token : t) {
        if (token.kind != Token::Mark || (token.text != "." && token.text != ",")) {
            kept.push_back(token);
        }
    }
    // With dots and commas gone, exactly three tokens must remain, the last a four-digit year. Any
    // other text, such as a place before the date or a dash between parts, refuses.
    if (kept.size() != 3 || kept[2].kind != Token::Number || kept[2].text.size() != 4) {
        return std::nullopt;
    }
    const bool day_first = kept[0].kind == Token::Number && kept[1].kind == Token::Word;
    const bool month_first = kept[0].kind == Token::Word && kept[1].kind == Token::Number;
    if (!day_first && !month_first) {
        return std::nullopt;
    }
    const auto& day = day_first ? kept[0] : kept[1];
    const int month = month_of(day_first ? kept[1].text : kept[0].text);
    // A day of more than two digits refuses. date_text then rejects days that the month does not
    // have.
    if (!month || day.text.size() > 2) {
        return std::nullopt;
    }
    return date_text(std::atoi(kept[2].text.c_str()), month, std::atoi(day.text.c_str()));
}

} // namespace korvel::extraction
