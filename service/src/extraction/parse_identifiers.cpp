#include "characters.h"
#include "checks.h"
#include "parse.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace korvel::extraction {

namespace {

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
            if (j < s.size() && (s[j] == ' ' || s[j] == '-'))
                ++j;
            const auto rest = gather(s, j, c->max, c->digits);
            if (static_cast<int>(rest.size()) < c->min)
                continue;
            // The identifier must end here, not run on into more digits.
            size_t end = j, taken = 0;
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
            if (!has_digit || (repair && !vat_id_valid(code + rest)))
                continue;
            return code + rest;
        }
    return std::nullopt;
}

namespace {

// Countries whose IBAN holds nothing but digits after the country code.
bool iban_all_digits(std::string_view country) {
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
    if ((j < s.size() && is_alnum(s[j])) || (next < s.size() && is_digit(s[next])))
        return std::nullopt;
    while (!ref.empty() && ref.back() == '-')
        ref.pop_back();
    if (payment_reference_valid(ref))
        return ref;
    return std::nullopt;
}

} // namespace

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
            if (!repair && s.substr(i, 2) == "RF" && is_digit(s[i + 2]) && is_digit(s[i + 3])) {
                std::string ref = gather(s, i, 25, false);
                if (payment_reference_valid(ref))
                    return ref;
            }
        }
    return std::nullopt;
}

} // namespace korvel::extraction
