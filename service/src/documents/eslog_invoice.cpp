/*
 * Turns a confirmed invoice into an e-SLOG XML document and refuses data that cannot make a valid
 * one. write_eslog first runs check_required, then builds the tree through the local Writer, which
 * owns the document and puts every element in one namespace. Segments appear in the order the
 * calls make them: header, dates, parties, currency, payment terms, lines and totals. The
 * serialised text is checked against the schema, and every refusal is thrown as a DocumentError of
 * kind InvalidData.
 */
#include "documents/eslog_invoice.h"

#include "documents/document_error.h"
#include "documents/xml_schema.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <memory>

namespace korvel::documents {
namespace {

// Returns the error rather than throwing it, so each caller writes throw invalid(...).
DocumentError invalid(const std::string& message) {
    return DocumentError(DocumentError::Kind::InvalidData, message);
}

// Element content limited to `limit` characters (not bytes), for free texts such as names that
// the format caps.
std::string clip(const std::string& text, std::size_t limit) {
    // Only bytes that start a character are counted, and the cut falls at the start of character
    // limit+1. With limit 2, "abc" is cut at index 2 to "ab", while "é" counts as one character
    // because its second byte is a continuation byte.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == limit) {
            return text.substr(0, i);
        }
    }
    return text;
}

// Owns the document, so every node pointer it hands out lives as long as the Writer; the elements
// made through node and text all share the root's namespace.
class Writer {
public:
    Writer() : doc_(xmlNewDoc(BAD_CAST "1.0"), &xmlFreeDoc) {
        xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "Invoice");
        ns_ = xmlNewNs(root, BAD_CAST "urn:eslog:2.00", nullptr);
        xmlSetNs(root, ns_);
        xmlDocSetRootElement(doc_.get(), root);
        message_ = xmlNewChild(root, ns_, BAD_CAST "M_INVOIC", nullptr);
        xmlNewProp(message_, BAD_CAST "Id", BAD_CAST "data");
    }

    xmlNodePtr message() const { return message_; }

    // xmlNewChild appends after the existing children, so the order of calls is the order of the
    // elements in the output.
    xmlNodePtr node(xmlNodePtr parent, const char* name) {
        return xmlNewChild(parent, ns_, BAD_CAST name, nullptr);
    }
    // xmlNewTextChild escapes the text; xmlNewChild would read it as markup.
    xmlNodePtr text(xmlNodePtr parent, const char* name, const std::string& value) {
        return xmlNewTextChild(parent, ns_, BAD_CAST name, BAD_CAST value.c_str());
    }

    // Each date is its own S_DTM segment holding the qualifier the caller chose and the value.
    void date(xmlNodePtr parent, const char* qualifier, const std::string& value) {
        xmlNodePtr c507 = node(node(parent, "S_DTM"), "C_C507");
        text(c507, "D_2005", qualifier);
        text(c507, "D_2380", value);
    }
    void reference(xmlNodePtr parent, const char* qualifier, const std::string& value) {
        xmlNodePtr c506 = node(node(parent, "S_RFF"), "C_C506");
        text(c506, "D_1153", qualifier);
        text(c506, "D_1154", value);
    }
    // Amounts in cents are written with two decimals: 12345 becomes "123.45".
    void amount(xmlNodePtr parent, const char* qualifier, Cents value) {
        xmlNodePtr c516 = node(node(parent, "S_MOA"), "C_C516");
        text(c516, "D_5025", qualifier);
        text(c516, "D_5004", cents_text(value));
    }
    // The rate is in hundredths of a percent, so 2200 is written "22.00"; the category letter
    // depends only on whether the rate is zero.
    void vat(xmlNodePtr parent, Cents percentage) {
        xmlNodePtr tax = node(parent, "S_TAX");
        text(tax, "D_5283", "7");
        text(node(tax, "C_C241"), "D_5153", "VAT");
        text(node(tax, "C_C243"), "D_5278", cents_text(percentage));
        text(tax, "D_5305", percentage == 0 ? "Z" : "S");
    }

    // Name, street, city and postal code are clipped to 70, 35, 35 and 17 characters, the country
    // code is written as given, and each empty part is left out. The bank account and the VAT id
    // get their own segments in the same group, only when present.
    void party(const char* role, const Party& party, const std::string& iban) {
        xmlNodePtr group = node(message_, "G_SG2");
        xmlNodePtr nad = node(group, "S_NAD");
        text(nad, "D_3035", role);
        if (!party.name.empty()) {
            text(node(nad, "C_C080"), "D_3036", clip(party.name, 70));
        }
        if (!party.street.empty()) {
            text(node(nad, "C_C059"), "D_3042", clip(party.street, 35));
        }
        if (!party.city.empty()) {
            text(nad, "D_3164", clip(party.city, 35));
        }
        if (!party.postal_code.empty()) {
            text(nad, "D_3251", clip(party.postal_code, 17));
        }
        if (!party.country_code.empty()) {
            text(nad, "D_3207", party.country_code);
        }
        if (!iban.empty()) {
            xmlNodePtr fii = node(group, "S_FII");
            text(fii, "D_3035", "RB");
            text(node(fii, "C_C078"), "D_3194", iban);
        }
        if (!party.vat_id.empty()) {
            reference(node(group, "G_SG3"), "VA", party.vat_id);
        }
    }

    std::string serialised() const {
        xmlChar* bytes = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(doc_.get(), &bytes, &size, "UTF-8", 1);
        std::string result(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
        xmlFree(bytes);
        return result;
    }

private:
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_;
    xmlNsPtr ns_ = nullptr;
    xmlNodePtr message_ = nullptr;
};

// Checks run in this order and the first failure is thrown, so an invoice with unreadable values
// reports the first of them before any missing field. A supplier needs a name or a VAT id; the
// currency must be three capital ASCII letters, so "eur" or "EURO" is refused.
void check_required(const ConfirmedInvoice& invoice) {
    if (!invoice.unreadable.empty()) {
        throw invalid(invoice.unreadable.front());
    }
    if (invoice.number.empty()) {
        throw invalid("The invoice has no number.");
    }
    if (!invoice.issue_date) {
        throw invalid("The invoice has no invoice date.");
    }
    if (invoice.supplier.name.empty() && invoice.supplier.vat_id.empty()) {
        throw invalid("The invoice names no supplier.");
    }
    if (!invoice.total) {
        throw invalid("The invoice has no total amount.");
    }
    if (invoice.currency.size() != 3 ||
        invoice.currency.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
        throw invalid("The currency \"" + invoice.currency + "\" is not a currency code.");
    }
}

// `number` is the line's position counting from 1. Each optional part is written only when it
// holds a value; a quantity of 25000 ten-thousandths is written "2.5000", and the description is
// clipped to 256 characters.
void write_line(Writer& out, const InvoiceLine& line, int number) {
    xmlNodePtr group = out.node(out.message(), "G_SG26");
    out.text(out.node(group, "S_LIN"), "D_1082", std::to_string(number));
    if (!line.description.empty()) {
        xmlNodePtr imd = out.node(group, "S_IMD");
        out.text(imd, "D_7077", "F");
        out.text(out.node(imd, "C_C273"), "D_7008", clip(line.description, 256));
    }
    if (line.quantity_e4) {
        xmlNodePtr c186 = out.node(out.node(group, "S_QTY"), "C_C186");
        out.text(c186, "D_6063", "47");
        out.text(c186, "D_6060", quantity_text(*line.quantity_e4));
        out.text(c186, "D_6411", "C62");
    }
    if (line.amount) {
        out.amount(out.node(group, "G_SG27"), "203", *line.amount);
    }
    if (line.unit_price) {
        xmlNodePtr c509 = out.node(out.node(out.node(group, "G_SG29"), "S_PRI"), "C_C509");
        out.text(c509, "D_5125", "AAA");
        out.text(c509, "D_5118", cents_text(*line.unit_price));
    }
    if (line.vat_percentage) {
        out.vat(out.node(group, "G_SG34"), *line.vat_percentage);
    }
}

} // namespace

// check_required guarantees a number, an issue date and a total, which is why issue_date and total
// are dereferenced below without tests.
std::string write_eslog(const ConfirmedInvoice& invoice, const Party& unit) {
    check_required(invoice);
    Writer out;
    xmlNodePtr message = out.message();

    xmlNodePtr unh = out.node(message, "S_UNH");
    // Here the number is clipped to 14 characters, while the document number in S_BGM below keeps
    // it whole.
    out.text(unh, "D_0062", clip(invoice.number, 14));
    xmlNodePtr s009 = out.node(unh, "C_S009");
    out.text(s009, "D_0065", "INVOIC");
    out.text(s009, "D_0052", "D");
    out.text(s009, "D_0054", "01B");
    out.text(s009, "D_0051", "UN");

    xmlNodePtr bgm = out.node(message, "S_BGM");
    out.text(out.node(bgm, "C_C002"), "D_1001", invoice.proforma ? "325" : "380");
    out.text(out.node(bgm, "C_C106"), "D_1004", invoice.number);

    out.date(message, "137", date_text(*invoice.issue_date));
    if (invoice.service_date) {
        out.date(message, "35", date_text(*invoice.service_date));
    }
    if (!invoice.purpose_code.empty()) {
        xmlNodePtr ftx = out.node(message, "S_FTX");
        out.text(ftx, "D_4451", "ALQ");
        out.text(out.node(ftx, "C_C108"), "D_4440", invoice.purpose_code);
    }
    if (!invoice.payment_reference.empty()) {
        out.reference(out.node(message, "G_SG1"), "PQ", invoice.payment_reference);
    }
    // The buyer block comes before the seller's; the buyer carries no bank account, the seller
    // carries the invoice's IBAN.
    out.party("BY", invoice.buyer(unit), "");
    out.party("SE", invoice.supplier, invoice.iban);

    xmlNodePtr c504 = out.node(out.node(out.node(message, "G_SG7"), "S_CUX"), "C_C504");
    out.text(c504, "D_6347", "2");
    out.text(c504, "D_6345", invoice.currency);

    if (invoice.due_date) {
        xmlNodePtr terms = out.node(message, "G_SG8");
        out.text(out.node(terms, "S_PAT"), "D_4279", "1");
        out.date(terms, "13", date_text(*invoice.due_date));
    }
    for (std::size_t i = 0; i < invoice.lines.size(); ++i) {
        write_line(out, invoice.lines[i], static_cast<int>(i + 1));
    }
    // S_UNS comes after all line groups and before the totals.
    out.text(out.node(message, "S_UNS"), "D_0081", "S");

    // The VAT rows' sums stand in only for a total the invoice lacks: rows with nets 1000 and 500
    // and no net_total give a net of 1500, while with no rows and no net_total no net amount is
    // written.
    Cents rows_net = 0;
    Cents rows_vat = 0;
    for (const auto& row : invoice.vat_rows) {
        rows_net += row.net;
        rows_vat += row.vat;
    }
    const auto net = invoice.net_total
                         ? invoice.net_total
                         : (invoice.vat_rows.empty() ? std::nullopt : std::optional(rows_net));
    const auto vat = invoice.vat_total
                         ? invoice.vat_total
                         : (invoice.vat_rows.empty() ? std::nullopt : std::optional(rows_vat));
    // The sum of the line amounts, a line without one counting as 0, is written only when there
    // are lines; it is not compared with the net total.
    if (!invoice.lines.empty()) {
        Cents lines_total = 0;
        for (const auto& line : invoice.lines) {
            lines_total += line.amount.value_or(0);
        }
        out.amount(out.node(message, "G_SG50"), "79", lines_total);
    }
    if (net) {
        out.amount(out.node(message, "G_SG50"), "389", *net);
    }
    // The total is written twice, under two different qualifiers.
    out.amount(out.node(message, "G_SG50"), "388", *invoice.total);
    if (vat) {
        out.amount(out.node(message, "G_SG50"), "176", *vat);
    }
    out.amount(out.node(message, "G_SG50"), "9", *invoice.total);
    // Each VAT row gets its own group with its rate, its net and its VAT.
    for (const auto& row : invoice.vat_rows) {
        xmlNodePtr group = out.node(message, "G_SG52");
        out.vat(group, row.percentage);
        out.amount(group, "125", row.net);
        out.amount(group, "124", row.vat);
    }

    std::string xml = out.serialised();
    // Validation runs on the serialised text, and only the first problem goes into the message.
    const auto problems = XmlSchema::eslog().problems(xml);
    if (!problems.empty()) {
        throw invalid("The e-SLOG document is not valid: " + problems.front());
    }
    return xml;
}

} // namespace korvel::documents
