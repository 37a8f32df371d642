/*
 * Reads the values an invoice prints as text: fold() reduces text to lower-case ASCII words for
 * label matching, parse_amount and parse_decimal give fixed-point amounts in ten-thousandths,
 * parse_date gives yyyy-mm-dd, and the find_ functions pick a VAT id, IBAN or payment reference
 * out of a phrase. The finders scan twice, first for the value as printed, then with OCR
 * look-alikes such as O for 0 put right, and a repaired reading is kept only where a check from
 * checks.h accepts it. Month names come from language_data().
 */
#include "parse.h"

#include "checks.h"
#include "language_data.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace korvel::extraction {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
// The cast keeps bytes above 0x7F from reaching std::isalpha as negative values.
bool is_alpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool is_alnum(char c) {
    return is_digit(c) || is_alpha(c);
}

// Removes a UTF-8 sequence at i when it is one of these, answering its length.
size_t utf8_match(std::string_view s, size_t i, std::initializer_list<std::string_view> seqs) {
    for (auto seq : seqs)
        if (s.substr(i, seq.size()) == seq)
            return seq.size();
    return 0;
}

struct Token {
    enum Kind { Number, Word, Mark } kind;
    std::string text;
    bool space_before = false;
};

// Example: "15. jan. 2026" gives Number 15, Mark ., Word jan, Mark ., Number 2026, with
// space_before set on jan and 2026. Bytes at or above 0x80 count as letters, so a UTF-8 month name
// stays one Word; any other character, a newline included, is a one-character Mark.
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

// Example: 2026, 1, 15 gives "2026-01-15"; a date date_exists rejects gives nothing, and
// parse_date then tries its next pattern.
std::optional<std::string> date_text(int y, int m, int d) {
    if (!date_exists(y, m, d))
        return std::nullopt;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return std::string(buf);
}

// Folds first, as the months table is keyed by folded names; 0 means no month.
int month_of(const std::string& word) {
    const auto& months = language_data().months;
    auto it = months.find(fold(word));
    return it == months.end() ? 0 : it->second;
}

// Two digits are read as 20xx, so "26" gives 2026; parse_date only passes two or four digits.
int year_of(const std::string& digits) {
    int y = std::atoi(digits.c_str());
    if (digits.size() == 2)
        return 2000 + y;
    return digits.size() == 4 ? y : 0;
}

// min and max bound the characters gather() must and may collect after the country code.
struct Country {
    const char* code;
    int min, max;
    bool digits; // everything after the prefix is digits, so OCR's O and l can be mended
};
constexpr std::array<Country, 29> kCountries{{
    {"AT", 9, 9, false},   {"BE", 10, 10, true}, {"BG", 9, 10, true},  {"CY", 9, 9, false},
    {"CZ", 8, 10, true},   {"DE", 9, 9, true},   {"DK", 8, 8, true},   {"EE", 9, 9, true},
    {"EL", 9, 9, true},    {"ES", 9, 9, false},  {"FI", 8, 8, true},   {"FR", 11, 11, false},
    {"HR", 11, 11, true},  {"HU", 8, 8, true},   {"IE", 8, 9, false},  {"IT", 11, 11, true},
    {"LT", 9, 12, true},   {"LU", 8, 8, true},   {"LV", 11, 11, true}, {"MT", 8, 8, true},
    {"NL", 12, 12, false}, {"PL", 10, 10, true}, {"PT", 9, 9, true},   {"RO", 2, 10, true},
    {"SE", 12, 12, true},  {"SI", 8, 8, true},   {"SK", 10, 10, true}, {"XI", 9, 12, false},
    {"GB", 9, 12, false},
}};

const Country* country(std::string_view code) {
    for (const auto& c : kCountries)
        if (code == c.code)
            return &c;
    return nullptr;
}

// What OCR reads for a printed digit or letter of the other kind: "S114" for "SI14", "SIOO" for
// "SI00", "SlI2" for "SI12". Where a position can only hold one kind, the other kind's look-alike
// is taken for it; a check digit then decides whether the repaired reading stands.
char as_digit(char c) {
    switch (c) {
    case 'O':
    case 'o':
    case 'D':
    case 'Q':
        return '0';
    case 'I':
    case 'i':
    case 'l':
    case '|':
        return '1';
    case 'Z':
    case 'z':
        return '2';
    case 'S':
    case 's':
        return '5';
    case 'G':
        return '6';
    case 'B':
        return '8';
    default:
        return c;
    }
}

// '1', 'l' and '|' all become 'I'; anything unlisted is upper-cased, so lower-case letters pass as
// letters.
char as_letter(char c) {
    switch (c) {
    case '0':
        return 'O';
    case '1':
    case 'l':
    case '|':
        return 'I';
    case '2':
        return 'Z';
    case '5':
        return 'S';
    case '6':
        return 'G';
    case '8':
        return 'B';
    default:
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
}

bool digit_like(char c) {
    return is_digit(as_digit(c));
}
bool letter_like(char c) {
    return is_upper(as_letter(c));
}

// Characters of an identifier after position i: letters and digits, where single spaces,
// dots and hyphens between them are dropped, up to max characters.
std::string gather(std::string_view s, size_t i, size_t max, bool mend) {
    std::string out;
    while (i < s.size() && out.size() < max) {
        char c = s[i];
        if (mend)
            c = as_digit(c);
        if (is_digit(c) || (!mend && is_upper(c))) {
            out += c;
            ++i;
        } else if ((c == ' ' || c == '.' || c == '-') && i + 1 < s.size() && is_alnum(s[i + 1]) &&
                   !out.empty()) {
            ++i;
        } else {
            break;
        }
    }
    return out;
}

// iban_at cuts a gathered IBAN to the length listed for its country; a country not listed keeps
// all it gathered, up to 34 characters.
constexpr std::array<std::pair<const char*, int>, 16> kIbanLengths{{
    {"SI", 19},
    {"HR", 21},
    {"AT", 20},
    {"DE", 22},
    {"IT", 27},
    {"GB", 22},
    {"FR", 27},
    {"NL", 18},
    {"BE", 16},
    {"CH", 21},
    {"HU", 28},
    {"ES", 24},
    {"CZ", 24},
    {"SK", 24},
    {"PL", 28},
    {"RS", 22},
}};

} // namespace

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

// Example: "Račun št.:" gives "racun st": letters are plained or lower-cased, '%' is kept, and
// every other character, spaces included, becomes at most one space, never leading or trailing.
std::string fold(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        if (const char letter = plain_letter(s, i, n)) {
            out += letter;
        } else if (c < 0x80 && (std::isalnum(c) || c == '%')) {
            out += static_cast<char>(std::tolower(c));
            n = 1;
        } else {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            // An unlisted UTF-8 character is skipped whole, its length taken from the lead byte.
            n = c < 0x80 ? 1 : (c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2);
        }
        i += n;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Currency signs, three-capital currency codes, spaces and apostrophes are skipped; a minus, dash
// or bracket anywhere makes the amount negative, so "(12,00)" and "12,00-" both give -12. Any
// other character, or a separator before the first digit, rejects the text.
std::optional<Amount> parse_amount(std::string_view text) {
    std::string s;
    bool negative = false;
    bool seen_digit = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        size_t n;
        if ((n = utf8_match(text, i,
                            {"€", "£", "Kč", "zł", "Ft", "\u00a0", "\u202f", "\u2009", "’"}))) {
            i += n;
        } else if ((n = utf8_match(text, i, {"−", "–"}))) {
            negative = true;
            i += n;
        } else if (c == '-' || c == '(' || c == ')') {
            negative = true;
            ++i;
        } else if (c == ' ' || c == '$' || c == '\'' || c == '+') {
            ++i;
        } else if (is_upper(c) && i + 3 <= text.size() && is_upper(text[i + 1]) &&
                   is_upper(text[i + 2]) && (i + 3 == text.size() || !is_alpha(text[i + 3]))) {
            i += 3; // a currency code
        } else if (is_digit(c) || c == '.' || c == ',') {
            if (is_digit(c))
                seen_digit = true;
            else if (!seen_digit)
                return std::nullopt;
            s += c;
            ++i;
        } else {
            return std::nullopt;
        }
    }
    if (!seen_digit || s.size() > 20)
        return std::nullopt;
    if (s.back() == '.' || s.back() == ',')
        return std::nullopt;

    // With both separators present the later one is decimal; with one kind only, it is decimal
    // when it occurs once and either is not followed by exactly three digits or follows a lone 0.
    // Example: "1,5" and "0,125" take ','; "1.234" and "1.234.567" have none and read as 1234 and
    // 1234567.
    const auto last_dot = s.rfind('.'), last_comma = s.rfind(',');
    char decimal = 0;
    if (last_dot != std::string::npos && last_comma != std::string::npos) {
        decimal = last_dot > last_comma ? '.' : ',';
    } else if (last_dot != std::string::npos || last_comma != std::string::npos) {
        const char sep = last_dot != std::string::npos ? '.' : ',';
        const auto first = s.find(sep), last = s.rfind(sep);
        const auto after = s.size() - last - 1;
        const bool whole_zero = s.substr(0, first) == "0";
        if (first == last && (after != 3 || whole_zero))
            decimal = sep;
    }
    long long whole = 0, frac = 0;
    int frac_digits = 0;
    bool in_frac = false;
    std::string group;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == decimal) {
            in_frac = true;
        } else if (c == '.' || c == ',') {
            // A thousands separator must be followed by exactly three digits.
            size_t j = i + 1;
            while (j < s.size() && is_digit(s[j]))
                ++j;
            // Example: "1,23,456" has no decimal and fails here, its first comma being followed by
            // two digits.
            if (j - i - 1 != 3)
                return std::nullopt;
        } else if (in_frac) {
            // A fifth decimal place rejects the text rather than being rounded.
            if (++frac_digits > 4)
                return std::nullopt;
            frac = frac * 10 + (c - '0');
        } else {
            whole = whole * 10 + (c - '0');
            if (whole > 100000000000LL)
                return std::nullopt;
        }
    }
    for (int i = frac_digits; i < 4; ++i)
        frac *= 10;
    // Example: "1.234,5" gives whole 1234 and frac 5000 after padding, so e4 = 12345000.
    const long long e4 = whole * 10000 + frac;
    return Amount{negative ? -e4 : e4};
}

// Machine-format decimals: blanks trimmed, an optional sign, digits and at most one '.', no
// grouping. Digits past the fourth place are dropped, not rounded: "12.34567" gives 123456; "5."
// and ".5" are read, "." is not.
std::optional<Amount> parse_decimal(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t'))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    long long whole = 0, frac = 0;
    int frac_digits = 0;
    bool in_frac = false, digits = false;
    for (char c : text) {
        if (c == '.' && !in_frac) {
            in_frac = true;
        } else if (is_digit(c)) {
            digits = true;
            if (!in_frac)
                whole = whole * 10 + (c - '0');
            else if (++frac_digits <= 4)
                frac = frac * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    for (int i = std::min(frac_digits, 4); i < 4; ++i)
        frac *= 10;
    const long long e4 = whole * 10000 + frac;
    return Amount{negative ? -e4 : e4};
}

// Two decimals when the last two of the four are zero, else all four: 123400 gives "12.34", 123450
// gives "12.3450", -5000 gives "-0.50".
std::string amount_text(Amount a) {
    const bool negative = a.e4 < 0;
    const long long v = std::llabs(a.e4);
    long long whole = v / 10000, frac = v % 10000;
    char buf[48];
    if (frac % 100 == 0)
        std::snprintf(buf, sizeof buf, "%lld.%02lld", whole, frac / 100);
    else
        std::snprintf(buf, sizeof buf, "%lld.%04lld", whole, frac);
    return (negative ? "-" : "") + std::string(buf);
}

// The readings an OCR'd amount may stand for, the text as given first: look-alike letters beside
// digits become digits, and each '.', ',', ':' or ';' between digit-like characters is tried as
// both '.' and ','. Example: "1O,5O" gives "1O,5O", "10.50" and "10,50". With more than three such
// separators only the text as given comes back, which keeps the variants to at most eight more.
std::vector<std::string> amount_readings(std::string_view text) {
    std::string mended(text);
    std::vector<size_t> separators;
    for (size_t i = 1; i + 1 < mended.size(); ++i) {
        const bool between = digit_like(mended[i - 1]) && digit_like(mended[i + 1]);
        if (between && std::string_view(".,:;").find(mended[i]) != std::string_view::npos)
            separators.push_back(i);
    }
    // Letters standing among digits are read as the digits they look like.
    for (size_t i = 0; i < mended.size(); ++i) {
        const bool left = i > 0 && is_digit(mended[i - 1]);
        const bool right = i + 1 < mended.size() && is_digit(as_digit(mended[i + 1]));
        if (!is_digit(mended[i]) && digit_like(mended[i]) && (left || right))
            mended[i] = as_digit(mended[i]);
    }
    std::vector<std::string> out{std::string(text)};
    if (separators.size() > 3)
        return out;
    for (unsigned pick = 0; pick < (1u << separators.size()); ++pick) {
        std::string t = mended;
        for (size_t k = 0; k < separators.size(); ++k)
            t[separators[k]] = pick & (1u << k) ? ',' : '.';
        if (std::find(out.begin(), out.end(), t) == out.end())
            out.push_back(t);
    }
    return out;
}

double amount_double(Amount a) {
    return static_cast<double>(a.e4) / 10000.0;
}

// Rounds to whole cents half away from zero: 12349 gives 12300, 12350 gives 12400, -12350 gives
// -12400.
Amount round_cents(Amount a) {
    const long long sign = a.e4 < 0 ? -1 : 1;
    const long long v = std::llabs(a.e4);
    return Amount{sign * ((v + 50) / 100 * 100)};
}

// Scans the tokens left to right and answers the first date found; at each position the four
// patterns are tried in turn, and one naming an impossible date falls through to the next. Numeric
// dates are read day first with the same separator twice, so "15/01/2026" is 15 January and
// "15.01-2026" is not read.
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
            if (auto d = date_text(year_of(t[i + 4].text), std::atoi(t[i + 2].text.c_str()),
                                   std::atoi(t[i].text.c_str())))
                return d;
        }
        // 15. januar 2026, 15 Jan 2026, 15. jan. 2026
        {
            // Dots after the day and after the month name are optional, so "15 Jan 2026" and "15.
            // jan. 2026" both match; the year needs four digits.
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
            // The month word may carry a dot and the day a comma: "Jan. 15, 2026".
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

// Answers code and body with separators dropped. The first pass takes two printed capitals and
// does not call vat_id_valid; the repair pass takes only code positions holding a non-capital,
// mapped by as_letter to one of four codes, and keeps a result only if vat_id_valid accepts it. A
// candidate may not follow a letter, nor in the repair pass a digit.
std::optional<std::string> find_vat_id(std::string_view s) {
    for (bool repair : {false, true})
        for (size_t i = 0; i + 2 < s.size(); ++i) {
            if (i > 0 && (is_alpha(s[i - 1]) || (repair && is_digit(s[i - 1]))))
                continue;
            std::string code;
            if (!repair && is_upper(s[i]) && is_upper(s[i + 1]))
                code = s.substr(i, 2);
            // A country code OCR read with a digit in it ("S1"), only where the national check
            // digits can vouch for the repair.
            if (repair && (!is_upper(s[i]) || !is_upper(s[i + 1]))) {
                code = {as_letter(s[i]), as_letter(s[i + 1])};
                if (code != "SI" && code != "HR" && code != "DE" && code != "IT")
                    continue;
            }
            const Country* c = country(code);
            if (!c)
                continue;
            size_t j = i + 2;
            // One space or hyphen may stand between code and number, as in "SI 12345678".
            if (j < s.size() && (s[j] == ' ' || s[j] == '-'))
                ++j;
            const auto rest = gather(s, j, c->max, c->digits);
            if (static_cast<int>(rest.size()) < c->min)
                continue;
            // The identifier must end here, not run on into more digits.
            size_t end = j, taken = 0;
            // Walks the raw text over as many letters and digits as gather() kept, finding where
            // the identifier ends in it.
            while (end < s.size() && taken < rest.size()) {
                if (is_alnum(s[end]) || s[end] == '|')
                    ++taken;
                ++end;
            }
            if (end < s.size() && is_digit(s[end]))
                continue;
            bool has_digit = false;
            for (char ch : rest)
                has_digit = has_digit || is_digit(ch);
            // Requiring a digit keeps a word of capitals such as "FRANKFURTERSTRASSE" from passing
            // as an FR id.
            if (!has_digit || (repair && !vat_id_valid(code + rest)))
                continue;
            return code + rest;
        }
    return std::nullopt;
}

namespace {

// Countries whose IBAN holds nothing but digits after the country code.
bool iban_all_digits(std::string_view country) {
    // For listed countries the repair pass mends every body position; for others only the two
    // check digits.
    static constexpr std::string_view kNumeric[] = {"AT", "BE", "CZ", "DE", "DK", "EE",
                                                    "ES", "FI", "HR", "HU", "LT", "NO",
                                                    "PL", "PT", "RS", "SE", "SI", "SK"};
    return std::find(std::begin(kNumeric), std::end(kNumeric), country) != std::end(kNumeric);
}

// The IBAN starting at i, read as printed or, with `repair`, with look-alikes put right.
std::optional<std::string> iban_at(std::string_view s, size_t i, bool repair) {
    const auto letter = [&](char c) { return repair ? letter_like(c) : is_upper(c); };
    const auto digit = [&](char c) { return repair ? digit_like(c) : is_digit(c); };
    if (!letter(s[i]) || !letter(s[i + 1]) || !digit(s[i + 2]) || !digit(s[i + 3]))
        return std::nullopt;
    if (i > 0 && is_alnum(s[i - 1]))
        return std::nullopt;
    std::string chars;
    // Collects up to 34 letters and digits, upper-cased, passing over single spaces between them;
    // the repair pass takes '|' as a character too.
    for (size_t j = i; j < s.size() && chars.size() < 34; ++j) {
        if (is_alnum(s[j]) || (repair && s[j] == '|'))
            chars += static_cast<char>(std::toupper(static_cast<unsigned char>(s[j])));
        else if (s[j] == ' ' && j + 1 < s.size() && is_alnum(s[j + 1]))
            continue;
        else
            break;
    }
    if (repair) {
        // The look-alikes are mapped from what was read, before it was put in upper case.
        std::string read;
        for (size_t j = i; j < s.size() && read.size() < chars.size(); ++j)
            if (s[j] != ' ')
                read += s[j];
        // read lines up with chars, as chars only skipped spaces; mapping from it matters because
        // as_digit turns 'l' into '1' but leaves 'L' as it is.
        chars[0] = as_letter(read[0]);
        chars[1] = as_letter(read[1]);
        const bool numeric = iban_all_digits(chars.substr(0, 2));
        for (size_t k = 2; k < chars.size(); ++k)
            if (k < 4 || numeric)
                chars[k] = as_digit(read[k]);
    }
    size_t length = chars.size();
    for (const auto& [code, n] : kIbanLengths)
        if (chars.compare(0, 2, code) == 0)
            length = static_cast<size_t>(n);
    // A listed country's IBAN is cut to its length, so text run on after it is dropped, and one
    // too short is rejected.
    if (chars.size() < length)
        return std::nullopt;
    chars.resize(length);
    if (iban_valid(chars))
        return chars;
    return std::nullopt;
}

// A Slovenian model reference starting at i ("SI12 1234-5678"), as printed or repaired.
std::optional<std::string> si_reference_at(std::string_view s, size_t i, bool repair) {
    if (i + 4 > s.size())
        return std::nullopt;
    std::string model;
    if (repair) {
        if (s[i] != 'S' || as_letter(s[i + 1]) != 'I' || !digit_like(s[i + 2]) ||
            !digit_like(s[i + 3]))
            return std::nullopt;
        model = {as_digit(s[i + 2]), as_digit(s[i + 3])};
    } else {
        if (s.substr(i, 2) != "SI" || !is_digit(s[i + 2]) || !is_digit(s[i + 3]))
            return std::nullopt;
        model = std::string(s.substr(i + 2, 2));
    }
    // Only a model with a check digit can vouch for digits that were read as letters.
    const bool repair_body = repair && (model == "12" || model == "01");
    // The model stands apart from the number: "SI12 1234-5678". Run together, the digits are
    // a VAT id.
    std::string ref = "SI" + model + " ";
    size_t j = i + 4;
    if (j >= s.size() || s[j] != ' ')
        return std::nullopt;
    while (j < s.size() && s[j] == ' ')
        ++j;
    while (j < s.size() &&
           (is_digit(s[j]) || s[j] == '-' || (repair_body && digit_like(s[j]) && s[j] != ' ')))
        ref += s[j] == '-' ? '-' : (repair_body ? as_digit(s[j]) : s[j]), ++j;
    // A reference that runs on into letters was not read whole, and one that goes on in
    // groups of digits is an IBAN.
    size_t next = j;
    while (next < s.size() && s[next] == ' ')
        ++next;
    // Example: "SI56 1234 5678" stops after 1234 with a digit group next, so it is rejected.
    if ((j < s.size() && is_alnum(s[j])) || (next < s.size() && is_digit(s[next])))
        return std::nullopt;
    while (!ref.empty() && ref.back() == '-')
        ref.pop_back();
    if (payment_reference_valid(ref))
        return ref;
    return std::nullopt;
}

} // namespace

// Every position is tried as printed before any is repaired, so a printed IBAN later in the text
// wins over a repaired one earlier.
std::optional<std::string> find_iban(std::string_view s) {
    for (bool repair : {false, true})
        for (size_t i = 0; i + 4 < s.size(); ++i)
            if (auto iban = iban_at(s, i, repair))
                return iban;
    return std::nullopt;
}

std::optional<std::string> find_payment_reference(std::string_view s) {
    for (bool repair : {false, true})
        for (size_t i = 0; i + 5 < s.size(); ++i) {
            if (i > 0 && is_alnum(s[i - 1]))
                continue;
            if (auto ref = si_reference_at(s, i, repair))
                return ref;
            // RF references are read only as printed: gather collects capitals and digits up to 25
            // characters, dropping separators between them, and payment_reference_valid decides.
            if (!repair && s.substr(i, 2) == "RF" && is_digit(s[i + 2]) && is_digit(s[i + 3])) {
                std::string ref = gather(s, i, 25, false);
                if (payment_reference_valid(ref))
                    return ref;
            }
        }
    return std::nullopt;
}

} // namespace korvel::extraction
