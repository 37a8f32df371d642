/*
 * Renders electronic invoices as PDF pages through an InvoiceSheet. electronic_invoice_page reads
 * the named fields and line items of the received details, fills the sheet's title, labelled
 * details, item table and totals, and passes the sheet to invoice_sheet_pdf. The unread variant
 * fills the item table with the XML's lines from readable_xml_lines instead. The label tables
 * decide both which fields appear and in what order.
 */
#include "documents/electronic_invoice_page.h"

#include "documents/invoice_sheet.h"
#include "documents/xml_lines.h"

#include <array>
#include <string_view>

namespace korvel::documents {
namespace {

using nlohmann::json;

// Slovenian first: the people who read these pages work in Slovenian accounting offices.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kDetailLabels{{
    {"supplier_name", "Dobavitelj / Supplier"},
    {"supplier_vat_id", "ID za DDV dobavitelja / Supplier VAT ID"},
    {"buyer_vat_id", "ID za DDV kupca / Buyer VAT ID"},
    {"invoice_number", "Številka računa / Invoice number"},
    {"document_kind", "Vrsta dokumenta / Document kind"},
    {"invoice_date", "Datum računa / Invoice date"},
    {"service_date", "Datum storitve / Service date"},
    {"payment_due_date", "Rok plačila / Due date"},
    {"iban", "IBAN"},
    {"payment_reference", "Sklic / Payment reference"},
    {"purpose_code", "Koda namena / Purpose code"},
    {"purchasing_order", "Naročilnica / Purchase order"},
    {"delivery_note", "Dobavnica / Delivery note"},
    {"currency", "Valuta / Currency"},
}};

// Totals appear in this order, each only when its field has a value.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kTotalLabels{{
    {"net_amount", "Osnova / Net amount"},
    {"vat_amount", "DDV / VAT"},
    {"total_amount", "Za plačilo / Total"},
}};

// The first member of each pair is the cell name looked up in every line item, and the second is
// the column heading; the order sets both the heading row and each row's cells.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kItemColumns{{
    {"description", "Opis / Description"},
    {"quantity", "Količina"},
    {"unit_price", "Cena"},
    {"vat_rate", "DDV %"},
    {"amount", "Znesek"},
}};

// The first value of a named field or cell in a list of them, empty when it has none.
std::string value_in(const json& fields, std::string_view name) {
    // Anything but an array gives empty text. An entry counts only when its name matches; values
    // that are not objects, or whose value is not a string, are skipped, and the first string
    // found wins.
    if (!fields.is_array())
        return {};
    for (const auto& field : fields) {
        if (field.value("name", "") != name)
            continue;
        for (const auto& value : field.value("values", json::array()))
            if (value.contains("value") && value["value"].is_string())
                return value["value"].get<std::string>();
    }
    return {};
}

} // namespace

std::string electronic_invoice_page(const json& received_details) {
    const json fields = received_details.value("fields", json::array());
    InvoiceSheet sheet;
    // A missing invoice number leaves the title as the bare prefix.
    sheet.title = "e-SLOG: " + value_in(fields, "invoice_number");
    for (const auto& [name, label] : kDetailLabels)
        if (auto value = value_in(fields, name); !value.empty())
            sheet.details.emplace_back(label, std::move(value));
    for (const auto& [name, label] : kItemColumns)
        sheet.item_columns.emplace_back(label);
    for (const auto& row : received_details.value("line_items", json::array())) {
        std::vector<std::string> cells;
        // Every row gets one cell per column, empty where the row lacks it, so the rows line up
        // with the headings.
        for (const auto& column : kItemColumns)
            cells.push_back(value_in(row, column.first));
        sheet.items.push_back(std::move(cells));
    }
    const std::string currency = value_in(fields, "currency");
    // The currency is appended to each amount when it is known: "123.45" with EUR becomes "123.45
    // EUR".
    for (const auto& [name, label] : kTotalLabels)
        if (auto amount = value_in(fields, name); !amount.empty())
            sheet.totals.emplace_back(label, currency.empty() ? amount : amount + " " + currency);
    return invoice_sheet_pdf(sheet);
}

std::string unread_electronic_invoice_page(std::string_view xml, const std::string& file_name) {
    InvoiceSheet sheet;
    sheet.title = "e-SLOG: " + file_name;
    // This single detail stands in for the field details, and each XML line becomes a one-cell row
    // under the XML heading.
    sheet.details.emplace_back("Stanje / State",
                               "Podatkov ni bilo mogoče prebrati / The data could not be read");
    sheet.item_columns.emplace_back("XML");
    for (auto& line : readable_xml_lines(xml))
        sheet.items.push_back({std::move(line)});
    return invoice_sheet_pdf(sheet);
}

} // namespace korvel::documents
