#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel::documents {

// Pages of a readable PDF. Throws DocumentError: Unreadable when the file is broken, needs a
// password or has no pages, TooLarge beyond kMaxPages.
int pdf_page_count(std::string_view pdf);

// Pages `first` to `last` (0-based, inclusive) of `pdf` as a PDF of their own.
std::string cut_pdf(std::string_view pdf, int first, int last);

// One PDF with every page of `pdfs`, in order.
std::string merge_pdfs(const std::vector<std::string>& pdfs);

} // namespace korvel::documents
