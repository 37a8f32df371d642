/*
 * Formats fixed-point amounts, quantities and dates as text, and builds the buyer party of a
 * confirmed invoice.
 */
#include "documents/confirmed_invoice.h"

#include <cstdio>

namespace korvel::documents {
namespace {

// Prints the sign, then the whole part, then the remainder zero-padded to `decimals` digits:
// fixed(-1250, 100, 2) gives "-12.50", and fixed(5, 100, 2) gives "0.05".
std::string fixed(long long value, long long unit, int decimals) {
    const long long magnitude = value < 0 ? -value : value;
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%0*lld", value < 0 ? "-" : "", magnitude / unit,
                  decimals, magnitude % unit);
    return text;
}

} // namespace

// `unit` is taken by value, so the caller's party is unchanged; only the VAT id is replaced.
Party ConfirmedInvoice::buyer(Party unit) const {
    if (!buyer_vat_id.empty()) {
        unit.vat_id = buyer_vat_id;
    }
    return unit;
}

std::string cents_text(Cents value) {
    return fixed(value, 100, 2);
}

std::string quantity_text(long long e4) {
    return fixed(e4, 10000, 4);
}

std::string date_text(std::chrono::year_month_day date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

} // namespace korvel::documents
