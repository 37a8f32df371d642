/*
 * Check-digit and plausibility tests for values read from invoices: VAT ids per country, IBANs,
 * Slovenian model and RF payment references, calendar dates, Slovenian VAT rates and amounts. The
 * anonymous-namespace helpers run the digit algorithms (ISO 7064 MOD 11,10, Luhn, mod 97, weighted
 * mod 11) on strings whose format the public functions have already checked. Amounts are
 * fixed-point with four decimals, held in e4.
 */
#include "checks.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace korvel::extraction {

namespace {

bool all_digits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

int digit(char c) {
    return c - '0';
}

// ISO 7064 MOD 11,10 over all digits but the last, compared with the last.
bool mod11_10(std::string_view digits) {
    // product carries the state from digit to digit; a zero sum counts as 10, so product stays
    // within 1 to 10 and the check 11 - product within 1 to 10, with 10 written as 0.
    int product = 10;
    for (size_t i = 0; i + 1 < digits.size(); ++i) {
        int sum = (digit(digits[i]) + product) % 10;
        if (sum == 0)
            sum = 10;
        product = (2 * sum) % 11;
    }
    int check = 11 - product;
    if (check == 10)
        check = 0;
    return check == digit(digits.back());
}

bool luhn(std::string_view digits) {
    int sum = 0;
    bool twice = false;
    // Walks from the right: the check digit counts once, the digit before it is doubled, and so
    // on; a doubled digit above 9 loses 9 (7 → 14 → 5).
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int d = digit(*it);
        if (twice)
            d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

bool si_vat(std::string_view d) {
    if (d.size() != 8 || !all_digits(d) || d[0] == '0')
        return false;
    int sum = 0;
    // Weights 8 down to 2 over the first seven digits: 1234567 gives 8+14+18+20+20+18+14 = 112,
    // 112 % 11 = 2, check 9, so 12345679 passes.
    for (int i = 0; i < 7; ++i)
        sum += digit(d[i]) * (8 - i);
    int check = 11 - sum % 11;
    // A remainder of 0 leaves no valid check digit, so such numbers are refused; a remainder of 1
    // gives check 10, written as 0.
    if (check == 11)
        return false;
    if (check == 10)
        check = 0;
    return check == digit(d[7]);
}

bool at_vat(std::string_view d) {
    // "U" and eight digits; the last is the check digit.
    if (d.size() != 9 || d[0] != 'U' || !all_digits(d.substr(1)))
        return false;
    int sum = 0;
    // Digits at positions 2, 4 and 6 of the string are doubled and their digit sum taken (7 → 14 →
    // 1 + 4 = 5); the others count as they are.
    for (int i = 1; i < 8; ++i) {
        int v = digit(d[i]);
        if (i % 2 == 0)
            v = v * 2 / 10 + v * 2 % 10;
        sum += v;
    }
    return (96 - sum) % 10 == digit(d[8]);
}

// Slovenian mod 11 of a reference part: weights 2, 3, 4... from the right over all digits but
// the last; 10 and 11 give 0.
bool si_reference_mod11(std::string_view digits) {
    if (digits.size() < 2)
        return false;
    int sum = 0, weight = 2;
    // i-- > 0 starts at the digit before the check digit and stops after index 0; for 1236 the sum
    // is 3·2 + 2·3 + 1·4 = 16, 16 % 11 = 5, check 6, which matches.
    for (size_t i = digits.size() - 1; i-- > 0;)
        sum += digit(digits[i]) * weight++;
    int check = 11 - sum % 11;
    if (check >= 10)
        check = 0;
    return check == digit(digits.back());
}

int mod97(std::string_view alnum) {
    int rest = 0;
    // Folds the number modulo 97 one character at a time, so long IBANs never overflow; a letter
    // stands for two digits (A = 10 … Z = 35), hence the × 100.
    for (char c : alnum) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            rest = (rest * 10 + digit(c)) % 97;
        } else {
            int v = std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
            rest = (rest * 100 + v) % 97;
        }
    }
    return rest;
}

} // namespace

bool vat_id_valid(std::string_view vat_id) {
    if (vat_id.size() < 4)
        return false;
    const auto country = vat_id.substr(0, 2);
    const auto rest = vat_id.substr(2);
    if (country == "SI")
        return si_vat(rest);
    if (country == "HR")
        return rest.size() == 11 && all_digits(rest) && mod11_10(rest);
    if (country == "DE")
        return rest.size() == 9 && all_digits(rest) && mod11_10(rest);
    if (country == "IT")
        return rest.size() == 11 && all_digits(rest) && luhn(rest);
    if (country == "AT")
        return at_vat(rest);
    // Countries without a rule pass on length alone: 8 to 12 characters after the prefix, of any
    // kind.
    return rest.size() >= 8 && rest.size() <= 12;
}

bool iban_valid(std::string_view iban) {
    if (iban.size() < 15 || iban.size() > 34)
        return false;
    for (char c : iban)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    // The country code and check digits move to the end, as the IBAN check requires; the whole
    // must then leave 1 modulo 97.
    std::string moved(iban.substr(4));
    moved += iban.substr(0, 4);
    if (iban.substr(0, 2) == "SI" && iban.size() != 19)
        return false;
    return mod97(moved) == 1;
}

bool payment_reference_valid(std::string_view reference) {
    if (reference.starts_with("RF")) {
        // RF references get the same move of their first four characters before the mod 97 test.
        std::string moved(reference.substr(4));
        moved += reference.substr(0, 4);
        return reference.size() >= 5 && reference.size() <= 25 && mod97(moved) == 1;
    }
    // An SI reference is SI, the two-digit model, one space, then up to three hyphen-separated
    // digit groups, each non-empty, with at most 20 digits in all, for example SI12 1236.
    if (!reference.starts_with("SI") || reference.size() < 6 || reference[4] != ' ')
        return false;
    const auto model = reference.substr(2, 2);
    std::string digits;
    std::vector<std::string> parts(1);
    for (char c : reference.substr(5)) {
        if (c == '-') {
            parts.emplace_back();
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
            parts.back() += c;
        } else {
            return false;
        }
    }
    if (digits.empty() || digits.size() > 20 || parts.size() > 3)
        return false;
    for (const auto& p : parts)
        if (p.empty())
            return false;
    // Model 12 checks the digits of all parts joined; model 01 checks each part on its own.
    if (model == "00" || model == "99")
        return true;
    if (model == "12")
        return si_reference_mod11(digits);
    if (model == "01") {
        for (const auto& p : parts)
            if (!si_reference_mod11(p))
                return false;
        return true;
    }
    // Other models have their own rules; their format is all we can vouch for.
    return all_digits(model);
}

bool date_exists(int year, int month, int day) {
    if (year < 1900 || year > 2200 || month < 1 || month > 12 || day < 1)
        return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int max = days[month - 1];
    // Divisible by 4 and not by 100, or by 400: 2000 gets 29 days in February, 1900 gets 28.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        max = 29;
    return day <= max;
}

bool standard_vat_rate(Amount rate) {
    // 220000 is 22 %, 95000 is 9.5 %, 50000 is 5 %.
    return rate.e4 == 220000 || rate.e4 == 95000 || rate.e4 == 50000 || rate.e4 == 0;
}

bool amounts_agree(Amount a, Amount b) {
    // 100 in e4 is one cent.
    return std::llabs(a.e4 - b.e4) <= 100;
}

Amount vat_of(Amount base, Amount rate) {
    // base.e4 * rate.e4 is in 1e-8 of a unit per percent; to e4 means / (1e4 * 100).
    const __int128 product = static_cast<__int128>(base.e4) * rate.e4;
    const long long e4 = static_cast<long long>(product / 1000000);
    return round_cents(Amount{e4});
}

} // namespace korvel::extraction
