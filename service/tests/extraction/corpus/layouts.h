#pragma once

#include "invoice.h"

#include <string>
#include <vector>

namespace korvel::corpus {

enum class Header { Letterhead, TwoColumns, SupplierRight };
enum class Meta { Columns, Inline, Above, Table };

// How an invoice is drawn: visibly different layouts, languages and number and date forms.
struct Style {
    std::string name;
    Language language;
    bool decimal_comma;
    int date_form; // 0 "15.01.2026", 1 "15. 1. 2026", 2 ISO, 3 "15/01/2026", 4 "15. januar 2026", 5
                   // "January 15, 2026"
    Header header;
    Meta meta;
    bool boxed_table;
    bool vat_table;    // a table of rates; else one line per rate
    bool totals_above; // totals as labels above values in boxes
    const char* font;
    bool footer; // a footer repeating the supplier and its VAT id
    bool trailing_minus;
    int variant;       // which of two wordings of the labels
    bool long_invoice; // enough items for two or three pages
    // Habits of invoices drawn elsewhere. A brand at the top stands where the supplier's block
    // was; its legal name and VAT id stand only in the footer.
    bool brand_at_top = false;
    const char* number_prefix = ""; // printed before the invoice number: "# ", "No. ", "Nr. "
    enum class Sign { None, Before, After } currency_sign = Sign::None; // "€ 12,00", "12,00 €"
    bool discount = false; // the totals under a subtotal and a discount off it
};

// The layouts the engine's rules were worked out on.
const std::vector<Style>& styles();
// Layouts kept out of that work, to tell whether the rules hold for invoices drawn otherwise.
const std::vector<Style>& held_out_styles();

bool shows_service_date(const Style& style);

// Draws the invoice as a PDF with cairo.
std::string draw_pdf(const Invoice& invoice, const Style& style);
// Several invoices one after another in one PDF, as a scanner's batch would hold them.
std::string draw_pdf(const std::vector<std::pair<Invoice, Style>>& documents);

// The number and date forms of a style, as they are printed.
std::string format_money(long long cents, const Style& style);
std::string format_date(const std::string& iso, const Style& style);

} // namespace korvel::corpus
