#pragma once

#include <string>
#include <utility>
#include <vector>

namespace korvel::documents {

// A readable page for an invoice that arrived as data only (an e-SLOG XML): the page the review
// shows beside the form and the PDF a folder export writes beside the XML.
struct InvoiceSheet {
    std::string title;
    std::vector<std::pair<std::string, std::string>> details; // label, value
    std::vector<std::string> item_columns;                    // headings of the line items
    std::vector<std::vector<std::string>> items;              // one cell per column
    std::vector<std::pair<std::string, std::string>> totals;  // label, amount
};

// A4 pages; text that does not fit its column is cut with an ellipsis, and line items go on
// to further pages. Throws DocumentError when cairo cannot write the PDF.
std::string invoice_sheet_pdf(const InvoiceSheet& sheet);

} // namespace korvel::documents
