#pragma once

#include "page.h"
#include "result.h"

#include <vector>

namespace korvel::extraction {

// Finds the header fields, VAT rows and line items of one document from its pages' lines:
// candidates next to labels of the language data, scored, checked (check digits, dates,
// arithmetic of the amounts) and chosen; a field without a sure value stays empty.
void find_fields(const std::vector<PageLines>& pages, ExtractionResult& result);

// Gives the values of an exactly read result (an electronic invoice) the boxes where they
// appear on the pages; values that do not appear keep -1.
void locate_values(const std::vector<PageLines>& pages, ExtractionResult& result);

} // namespace korvel::extraction
