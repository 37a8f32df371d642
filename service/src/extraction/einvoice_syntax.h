#pragma once

#include "result.h"

#include <string>
#include <utility>
#include <vector>

namespace korvel::extraction {

// Where one syntax of electronic invoice keeps what the engine reads, as paths of plain
// element names (see XmlDocument). Each field lists paths tried in order.
struct EinvoiceSyntax {
    const char* name;             // "CII", "UBL", ... for reasons and notes
    const char* recognition_type; // "en16931", "eslog", ... ("-pdf" is added when attached)
    std::vector<std::pair<FieldKey, std::vector<std::string>>> fields;
    std::vector<std::string> type_code; // a credit-note code here makes the document one
    bool credit_note_root = false;      // the root itself says credit note (UBL CreditNote)

    struct Rows {
        std::string each, rate, base, vat;
    } vat_rows;
    struct Lines {
        std::string each, description, quantity, unit_price, amount, vat_rate;
    } lines;
};

// The syntax a document's root element names, or null for any other XML.
const EinvoiceSyntax* einvoice_syntax(const std::string& root_name,
                                      const std::string& root_namespace);

} // namespace korvel::extraction
