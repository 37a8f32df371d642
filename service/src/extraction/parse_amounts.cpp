/*
 * Reads the money amounts found on invoices into Amount, a whole count of ten-thousandths, and
 * writes them back as text. parse_amount takes printed amounts in either separator convention,
 * with currency marks and several ways of writing a minus. parse_decimal takes the plain decimals
 * of XML. amount_readings turns one OCR reading into every separator and digit spelling that a
 * check may then test with parse_amount. round_cents and amount_text work on the same
 * ten-thousandths.
 */
#include "characters.h"
#include "parse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace korvel::extraction {

namespace {

// Removes a UTF-8 sequence at i when it is one of these, answering its length.
size_t utf8_match(std::string_view s, size_t i, std::initializer_list<std::string_view> seqs) {
    // Answers the length of the first listed sequence that starts at i, or 0 when none does; the
    // caller moves i forward by that length.
    for (auto seq : seqs)
        if (s.substr(i, seq.size()) == seq)
            return seq.size();
    return 0;
}

} // namespace

std::optional<Amount> parse_amount(std::string_view text) {
    std::string s;
    bool negative = false;
    bool seen_digit = false;
    // First pass: skips currency signs, spaces of several widths, apostrophes and '+', and keeps
    // digits and separators in s. A minus, dash or parenthesis anywhere marks the amount negative,
    // so "12,00-" and "(3.50)" both come out negative. Any other character refuses the whole text.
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
    // More than 20 kept characters would risk overflow, and a trailing separator leaves no digits
    // after the decimal mark.
    if (!seen_digit || s.size() > 20)
        return std::nullopt;
    if (s.back() == '.' || s.back() == ',')
        return std::nullopt;

    // When both kinds appear, the later one is the decimal mark: "1.234,56" gives ','. A single
    // kind that occurs once is decimal unless exactly three digits follow and the whole part is
    // not "0": "12,50" and "0.500" give decimals, "1.500" gives 1500. A kind that repeats is
    // always thousands.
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
    // Worked example: "1.234,56" gives whole 1234 and frac 56 with two digits, padded to 5600, so
    // e4 is 12345600.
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
            // "1,23,456" and "1.234.5" fail here.
            if (j - i - 1 != 3)
                return std::nullopt;
        } else if (in_frac) {
            // More than four decimals refuses rather than rounding.
            if (++frac_digits > 4)
                return std::nullopt;
            frac = frac * 10 + (c - '0');
        } else {
            whole = whole * 10 + (c - '0');
            // The cap keeps whole * 10000 well inside long long.
            if (whole > 100000000000LL)
                return std::nullopt;
        }
    }
    for (int i = frac_digits; i < 4; ++i)
        frac *= 10;
    const long long e4 = whole * 10000 + frac;
    return Amount{negative ? -e4 : e4};
}

// Trims spaces, newlines and tabs and takes one leading sign. Only digits with at most one dot are
// accepted. Decimals past the fourth are dropped without rounding: "0.123456" gives 1234. "5."
// gives 50000, and "." refuses.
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
            if (!in_frac) {
                whole = whole * 10 + (c - '0');
                if (whole > 100000000000LL)
                    return std::nullopt; // as parse_amount: no invoice says more
            } else if (++frac_digits <= 4)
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

// Two decimals when the last two ten-thousandths are zero, otherwise four: 1143600 gives "114.36",
// 12345 gives "1.2345", -50000 gives "-5.00".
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

std::vector<std::string> amount_readings(std::string_view text) {
    std::string mended(text);
    std::vector<size_t> separators;
    // Separator positions come from the text before mending. Mending swaps one character for one,
    // so the positions stay valid in every variant.
    for (size_t i = 1; i + 1 < mended.size(); ++i) {
        const bool between = digit_like(mended[i - 1]) && digit_like(mended[i + 1]);
        if (between && std::string_view(".,:;").find(mended[i]) != std::string_view::npos)
            separators.push_back(i);
    }
    // Letters standing among digits are read as the digits they look like.
    for (size_t i = 0; i < mended.size(); ++i) {
        // Left looks at the already mended character, so a run of letters after a digit is mended
        // one after another.
        const bool left = i > 0 && is_digit(mended[i - 1]);
        const bool right = i + 1 < mended.size() && is_digit(as_digit(mended[i + 1]));
        if (!is_digit(mended[i]) && digit_like(mended[i]) && (left || right))
            mended[i] = as_digit(mended[i]);
    }
    // The text as read comes first. With more than three separators only it is answered, which
    // caps the variants at eight.
    std::vector<std::string> out{std::string(text)};
    if (separators.size() > 3)
        return out;
    // Bit k of pick puts a comma at separator k: "12:50" gives "12:50", "12.50" and "12,50".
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

// Adding 50 before truncating to hundreds rounds the magnitude, then the sign is restored: 12350
// gives 12400, and -12349 gives -12300.
Amount round_cents(Amount a) {
    const long long sign = a.e4 < 0 ? -1 : 1;
    const long long v = std::llabs(a.e4);
    return Amount{sign * ((v + 50) / 100 * 100)};
}

} // namespace korvel::extraction
