#pragma once

#include "page.h"

namespace korvel::extraction {

// Groups a page's words into lines (by vertical overlap) and lines into phrases (split at gaps
// wider than the words are tall).
PageLines build_lines(const Page& page, int index);

} // namespace korvel::extraction
