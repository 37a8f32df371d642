#pragma once

#include "parse.h"

#include <string>
#include <string_view>

namespace korvel::extraction {

// National check digits of a VAT id with its country prefix (SI: mod 11; HR and DE: ISO 7064
// mod 11,10; IT: Luhn; AT: its own weighting). Countries without a rule here pass on format.
bool vat_id_valid(std::string_view vat_id);

bool iban_valid(std::string_view iban); // no spaces

// SI model references: SI00 and SI99 carry no check digit; SI12 ends in the mod-11 check of
// its digits; SI01 checks each part. RF references: ISO 11649, mod 97.
bool payment_reference_valid(std::string_view reference);

// A date "YYYY-MM-DD" that exists.
bool date_exists(int year, int month, int day);

// The Slovenian VAT rates in percent.
bool standard_vat_rate(Amount rate);

// Within one cent.
bool amounts_agree(Amount a, Amount b);

// VAT of a base at a rate in percent, rounded to cents.
Amount vat_of(Amount base, Amount rate);

} // namespace korvel::extraction
