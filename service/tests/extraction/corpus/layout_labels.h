#pragma once

#include "layouts.h"

namespace korvel::corpus {

// The printed wordings of an invoice's labels, in a style's language and wording variant.
struct Labels {
    const char *title, *credit_title, *number, *credit_number, *date, *service, *due, *po, *dn;
    const char *supplier, *buyer, *vat_id, *iban, *reference, *purpose;
    const char *net, *vat, *total;
    const char *desc, *qty, *price, *rate, *amount;
    const char *rate_col, *base_col, *vat_col, *base_line, *vat_line;
    const char *page, *of;
};

const Labels& labels(const Style& style);

// The wordings of a subtotal and of a discount taken off it.
struct DiscountLabels {
    const char *subtotal, *discount;
};
const DiscountLabels& discount_labels(const Style& style);

} // namespace korvel::corpus
