#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::extraction {

// An amount in ten-thousandths, so that sums and products of invoice amounts stay exact.
struct Amount {
    long long e4 = 0;
    bool operator==(const Amount&) const = default;
    auto operator<=>(const Amount&) const = default;
};

// "1.234,56", "1,234.56", "1 234,56 €", "-12,00", "12,00-", "EUR 5.00", "(3.50)". A lone
// separator followed by three digits groups thousands unless the whole part is 0.
std::optional<Amount> parse_amount(std::string_view text);
// "114.36", "-5.00", "0.1234": at least two decimals, more only when present.
std::string amount_text(Amount amount);
// A plain decimal as XML writes it: "1234.5", "-0.125".
std::optional<Amount> parse_decimal(std::string_view text);
// The ways an amount OCR has read may have been printed, the text as read first: each separator
// between digits as a dot or a comma (OCR takes one for the other, or for a colon), letters
// among the digits as the digits they look like. Only a check may choose among them.
std::vector<std::string> amount_readings(std::string_view text);
double amount_double(Amount amount);
// The amount rounded half away from zero to whole cents.
Amount round_cents(Amount amount);

// "15.01.2026", "15. 1. 2026", "2026-01-15", "15/01/2026", "15.01.26", "15. januar 2026",
// "January 15, 2026", "15 Jan 2026". Month names come from the language data. Dates that do
// not exist are refused. Answers "YYYY-MM-DD".
std::optional<std::string> parse_date(std::string_view text);
// A text that is a date with its month in words and nothing else ("24. Januar 2014",
// "March 3, 2024"), as a letter dates itself: answers "YYYY-MM-DD".
std::optional<std::string> parse_written_date(std::string_view text);

// The first VAT id in the text, with its country prefix and no separators: "SI 1234 5678" and
// "ID za DDV: SI12345678" give "SI12345678". Only the format is checked here.
std::optional<std::string> find_vat_id(std::string_view text);

// The first IBAN in the text, without spaces, whose mod-97 check holds.
std::optional<std::string> find_iban(std::string_view text);

// A payment reference "SI12 1234-5678" or "RF18 5390 0754 7034" in canonical form
// ("SI12 1234-5678", "RF18539007547034") whose check digits hold.
std::optional<std::string> find_payment_reference(std::string_view text);

// Lower case, Slovenian, Croatian and German letters folded to ASCII, punctuation to spaces,
// runs of spaces to one. Used to compare labels with what OCR read.
std::string fold(std::string_view text);

} // namespace korvel::extraction
