#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel::documents {

// Pages of a readable PDF. Throws DocumentError (Unreadable) when the file is broken, needs a
// password or has no pages.
int pdf_page_count(std::string_view pdf);

// One PDF with every page of `pdfs`, in order.
std::string merge_pdfs(const std::vector<std::string>& pdfs);

} // namespace korvel::documents
