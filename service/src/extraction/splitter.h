#pragma once

#include "page.h"

#include <optional>
#include <utility>
#include <vector>

namespace korvel::extraction {

// "Stran 2 od 3", "Page 2 of 3", "2/3" on a line of its own: (page, of).
std::optional<std::pair<int, int>> page_of_n(const PageLines& page);

// Where the documents of a batch file begin: (first page, page count) per document. A page
// begins a document when it says it is page 1 of N, or, without such a mark, when it names
// another invoice number than the pages before it.
std::vector<std::pair<int, int>> split_points(const std::vector<PageLines>& pages);

} // namespace korvel::extraction
