/*
 * Reads structured XML invoices, standalone or attached to a PDF, into an ExtractionResult.
 * read_einvoice checks that the bytes start like XML, parses them and picks the syntax description
 * for the root element and namespace. It then takes each field from its paths in machine form,
 * marks the document an invoice or a credit note, and collects VAT rows and line items. Every
 * value read is exact, with confidence 1.0 and no box on a page. read_attached_einvoice tries
 * attachments until one reads, noting the failures, and disagreements compares an XML result with
 * a page-read one.
 */
#include "einvoice.h"

#include "einvoice_syntax.h"
#include "einvoice_xml.h"
#include "parse.h"
#include "pdf_reader.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace korvel::extraction {

namespace {

// Confidence 1.0 and an empty Box, since an XML value has no place on a page.
FieldValue exact(std::string v) {
    return FieldValue{std::move(v), Box{}, 1.0};
}

// Normalised through parse_decimal and amount_text; text that does not parse gives nullopt, so the
// value is dropped rather than kept raw.
std::optional<std::string> amount(const std::optional<std::string>& v) {
    if (!v)
        return std::nullopt;
    auto a = parse_decimal(*v);
    return a ? std::optional(amount_text(*a)) : std::nullopt;
}

// 20260115 (format 102) or 2026-01-15, possibly with a time after it.
std::optional<std::string> date(const std::optional<std::string>& v) {
    // Without a hyphen the text is taken as YYYYMMDD and hyphens are put in after characters 4 and
    // 6; only the first ten characters reach parse_date, so any time after the date is dropped.
    if (!v || v->size() < 8)
        return std::nullopt;
    std::string s = *v;
    if (s.find('-') == std::string::npos)
        s = s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
    return parse_date(s.substr(0, 10));
}

std::optional<std::string> without_blanks(const std::optional<std::string>& v) {
    if (!v)
        return std::nullopt;
    std::string out;
    for (char c : *v)
        if (c != ' ')
            out += c;
    return out;
}

// The value of a field in the engine's machine form; nullopt when the XML's text is not one.
std::optional<std::string> machine_form(FieldKey key, const std::optional<std::string>& text) {
    // The IBAN is handled before the type switch, so its blanks go whatever type it is declared
    // as; String values pass through unchanged.
    if (key == FieldKey::Iban)
        return without_blanks(text);
    switch (field_info(key).type) {
    case DataType::Date:
        return date(text);
    case DataType::Number:
        return amount(text);
    case DataType::VatId:
        return without_blanks(text);
    case DataType::String:
        break;
    }
    return text;
}

bool credit_note_code(const std::string& code) {
    // Credit note, self-billed credit note, corrected credit note, factored credit note and
    // the credit note for financial adjustments.
    static constexpr std::array<std::string_view, 5> codes{"381", "261", "262", "396", "532"};
    // An exact string match against the listed type codes.
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

void read_rows(const XmlDocument& xml, const EinvoiceSyntax::Rows& paths, ExtractionResult& r) {
    for (auto* row : xml.nodes(paths.each)) {
        const auto base = amount(xml.text(paths.base, row));
        const auto vat = amount(xml.text(paths.vat, row));
        // An exempt or reverse-charge row may leave its rate out: it is zero.
        const auto rate = amount(xml.text(paths.rate, row).value_or("0"));
        // A row is kept only if rate, base and VAT all parse; any other row is dropped without a
        // note.
        if (rate && base && vat)
            r.vat_rows.push_back(VatRow{*rate, *base, *vat, Box{}});
    }
}

void read_lines(const XmlDocument& xml, const EinvoiceSyntax::Lines& paths, ExtractionResult& r) {
    for (auto* line : xml.nodes(paths.each)) {
        LineItem item;
        auto cell = [&](LineKey key, const std::optional<std::string>& v) {
            if (v)
                item.cells.push_back(LineItem::Cell{key, exact(*v)});
        };
        cell(LineKey::Description, xml.text(paths.description, line));
        cell(LineKey::Quantity, amount(xml.text(paths.quantity, line)));
        cell(LineKey::UnitPrice, amount(xml.text(paths.unit_price, line)));
        cell(LineKey::Amount, amount(xml.text(paths.amount, line)));
        cell(LineKey::VatRate, amount(xml.text(paths.vat_rate, line)));
        // The description stays as written and the other cells are normalised as amounts; a
        // missing or unparsable cell is left out, and a line with no cells at all is dropped.
        if (!item.cells.empty())
            r.line_items.push_back(std::move(item));
    }
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Factur-X, ZUGFeRD 2 and 1, and XRechnung attach their XML under these names.
bool hybrid_invoice_name(const std::string& name) {
    // Compared in lower case, so Factur-X.xml and factur-x.xml both count.
    const auto n = lower(name);
    return n == "factur-x.xml" || n == "zugferd-invoice.xml" || n == "xrechnung.xml";
}

} // namespace

bool looks_like_xml(std::string_view bytes) {
    // A UTF-8 byte order mark and leading whitespace are skipped; empty or blank input is not XML.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    const auto first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

Outcome<ExtractionResult> read_einvoice(std::string_view bytes) {
    using Result = Outcome<ExtractionResult>;
    // read_attached_einvoice relies on this Unsupported kind to stay silent about attachments that
    // are not XML.
    if (!looks_like_xml(bytes))
        return Result::fail(FailureKind::Unsupported, "it is not XML");
    const XmlDocument xml(bytes);
    if (!xml.parsed())
        return Result::fail(FailureKind::Corrupt, "its XML cannot be parsed");
    const auto* syntax = einvoice_syntax(xml.root_name(), xml.root_namespace());
    if (!syntax)
        return Result::fail(
            FailureKind::Unsupported,
            "its root element " + xml.root_name() +
                (xml.root_namespace().empty() ? "" : " (" + xml.root_namespace() + ")") +
                " is no electronic invoice this engine reads");
    ExtractionResult r;
    r.recognition_type = syntax->recognition_type;
    r.fields = empty_fields();
    // An empty converted value counts as absent and leaves the field as empty_fields made it.
    for (const auto& [key, paths] : syntax->fields)
        if (auto v = machine_form(key, xml.first_text(paths)); v && !v->empty())
            r.field(key).values = {exact(*v)};
    // The invoice number is the one field required for the read to count.
    if (!r.value(FieldKey::InvoiceNumber))
        return Result::fail(FailureKind::Corrupt,
                            std::string("its ") + syntax->name + " holds no invoice number");
    const auto code = xml.first_text(syntax->type_code);
    // A document is a credit note either by its root element or by its type code.
    const bool credit = syntax->credit_note_root || (code && credit_note_code(*code));
    r.field(FieldKey::DocumentKind).values = {exact(credit ? "CREDIT_NOTE" : "INVOICE")};
    read_rows(xml, syntax->vat_rows, r);
    read_lines(xml, syntax->lines, r);
    return Result::ok(std::move(r));
}

std::optional<ExtractionResult> read_attached_einvoice(const std::vector<Attachment>& attachments,
                                                       std::vector<std::string>& notes) {
    // Attachments under hybrid names come first, each group in its given order; the first one to
    // read wins.
    std::vector<const Attachment*> order;
    for (const auto& a : attachments)
        if (hybrid_invoice_name(a.name))
            order.push_back(&a);
    for (const auto& a : attachments)
        if (!hybrid_invoice_name(a.name))
            order.push_back(&a);
    // Counts only the notes added here, so the closing note follows only this call's own failures.
    const auto noted = notes.size();
    for (const auto* a : order) {
        auto r = read_einvoice(a->data);
        if (r) {
            // The suffix marks an XML read from a PDF attachment.
            r.value->recognition_type += "-pdf";
            return std::move(*r.value);
        }
        // Other attachments (delivery data, pictures) are no invoice and need no word.
        if (hybrid_invoice_name(a->name) || r.failure->kind != FailureKind::Unsupported)
            notes.push_back("The attachment " + a->name + " was not read: " + r.failure->reason +
                            ".");
    }
    if (notes.size() > noted)
        notes.push_back("The page was read instead of the attached XML.");
    return std::nullopt;
}

std::vector<std::string> disagreements(const ExtractionResult& from_xml,
                                       const ExtractionResult& from_page) {
    std::vector<std::string> out;
    // Only fields with a value on both sides are compared, as text; page values for fields the XML
    // left empty are not reported.
    for (const auto& field : from_xml.fields) {
        const auto xml = from_xml.value(field.key);
        const auto page = from_page.value(field.key);
        if (xml && page && *xml != *page)
            out.push_back(std::string("The page reads ") + field_info(field.key).name + " as \"" +
                          *page + "\" where the attached XML has \"" + *xml +
                          "\"; the XML's value was kept.");
    }
    return out;
}

} // namespace korvel::extraction
