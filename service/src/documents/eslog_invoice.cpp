#include "documents/eslog_invoice.h"

#include "documents/document_error.h"
#include "documents/xml_schema.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace korvel::documents {
namespace {

using nlohmann::json;

DocumentError invalid(const std::string& message) {
    return DocumentError(DocumentError::Kind::InvalidData, message);
}

// The same datum goes by a different key in each review layout.
const std::map<std::string, std::vector<std::string>>& aliases() {
    static const std::map<std::string, std::vector<std::string>> names = {
        {"supplier_name", {"supplier_name", "publisher_name", "partner"}},
        {"supplier_vat_id", {"supplier_vat_id", "vat_id_publisher"}},
        {"buyer_vat_id", {"buyer_vat_id", "vat_id_buyer"}},
        {"invoice_number", {"invoice_number", "inv_num"}},
        {"payment_reference", {"payment_reference", "reference"}},
        {"invoice_date", {"invoice_date", "inv_date"}},
        {"service_date", {"service_date", "service_provided_at_date", "service_provided_at"}},
        {"payment_due_date", {"payment_due_date", "pay_until_date", "pay_until"}},
        {"net_amount", {"net_amount", "net"}},
        {"vat_amount", {"vat_amount", "vat"}},
        {"total_amount", {"total_amount", "gross"}},
        {"iban", {"iban", "IBAN"}},
        {"purpose_code", {"payment_purpose_code", "purpose_code"}},
        {"currency", {"currency", "currency_code"}},
    };
    return names;
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// First value of a field in either shape: confirm requests say `value`, extraction results `values`.
std::string first_value(const json& field) {
    for (const char* key : {"value", "values"}) {
        const auto found = field.find(key);
        if (found == field.end()) {
            continue;
        }
        if (found->is_string()) {
            return trimmed(found->get<std::string>());
        }
        if (found->is_array() && !found->empty()) {
            const json& first = found->front();
            const json& value = first.is_object() ? first.value("value", json()) : first;
            if (value.is_string()) {
                return trimmed(value.get<std::string>());
            }
            if (value.is_number()) {
                return value.dump();
            }
        }
    }
    return {};
}

std::map<std::string, std::string> values_by_name(const json& fields) {
    std::map<std::string, std::string> values;
    if (!fields.is_array()) {
        return values;
    }
    for (const auto& field : fields) {
        if (field.is_object() && field.contains("name") && field["name"].is_string()) {
            values[field["name"].get<std::string>()] = first_value(field);
        }
    }
    return values;
}

std::string lookup(const std::map<std::string, std::string>& values, const std::string& datum) {
    const auto names = aliases().find(datum);
    for (const auto& name : names == aliases().end() ? std::vector<std::string>{datum}
                                                     : names->second) {
        const auto found = values.find(name);
        if (found != values.end() && !found->second.empty()) {
            return found->second;
        }
    }
    return {};
}

std::optional<Hundredths> amount_of(const std::string& text, const std::string& what) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto value = parse_amount(text);
    if (!value) {
        throw invalid("The " + what + " \"" + text + "\" is not an amount.");
    }
    return value;
}

std::string date_of(const std::string& text, const std::string& what) {
    if (text.empty()) {
        return {};
    }
    const auto value = parse_date(text);
    if (!value) {
        throw invalid("The " + what + " \"" + text + "\" is not a date.");
    }
    return *value;
}

std::string amount_text(const json& value) {
    if (value.is_string()) {
        return trimmed(value.get<std::string>());
    }
    if (value.is_number()) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", value.get<double>());
        return text;
    }
    return {};
}

std::vector<InvoiceLine> lines_of(const json& items) {
    std::vector<InvoiceLine> lines;
    if (!items.is_array()) {
        return lines;
    }
    for (const auto& item : items) {
        const json& fields = item.is_object() ? item.value("fields", json()) : item;
        const auto values = values_by_name(fields);
        auto get = [&](std::initializer_list<const char*> names) -> std::string {
            for (const char* name : names) {
                const auto found = values.find(name);
                if (found != values.end() && !found->second.empty()) {
                    return found->second;
                }
            }
            return {};
        };
        InvoiceLine line;
        line.description = get({"description", "item_name", "name"});
        if (const auto quantity = parse_amount(get({"quantity"}))) {
            line.quantity = static_cast<double>(*quantity) / 100.0;
        }
        line.unit_price = parse_amount(get({"unit_price", "price"}));
        line.amount = parse_amount(get({"amount", "net_amount", "net"}));
        line.vat_percentage = parse_amount(get({"vat_rate", "vat_percentage"}));
        if (!line.description.empty() || line.amount) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

// Element content limited to `limit` characters (not bytes), for free texts such as names that
// the format caps.
std::string clip(const std::string& text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == limit) {
            return text.substr(0, i);
        }
    }
    return text;
}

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

    xmlNodePtr node(xmlNodePtr parent, const char* name) {
        return xmlNewChild(parent, ns_, BAD_CAST name, nullptr);
    }
    // xmlNewTextChild escapes the text; xmlNewChild would read it as markup.
    xmlNodePtr text(xmlNodePtr parent, const char* name, const std::string& value) {
        return xmlNewTextChild(parent, ns_, BAD_CAST name, BAD_CAST value.c_str());
    }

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
    void amount(xmlNodePtr parent, const char* qualifier, Hundredths value) {
        xmlNodePtr c516 = node(node(parent, "S_MOA"), "C_C516");
        text(c516, "D_5025", qualifier);
        text(c516, "D_5004", format_hundredths(value));
    }
    void vat(xmlNodePtr parent, Hundredths percentage) {
        xmlNodePtr tax = node(parent, "S_TAX");
        text(tax, "D_5283", "7");
        text(node(tax, "C_C241"), "D_5153", "VAT");
        text(node(tax, "C_C243"), "D_5278", format_hundredths(percentage));
        text(tax, "D_5305", percentage == 0 ? "Z" : "S");
    }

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

void check_required(const EslogInvoice& invoice) {
    if (invoice.number.empty()) {
        throw invalid("The invoice has no number.");
    }
    if (invoice.issue_date.empty()) {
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

void write_line(Writer& out, const InvoiceLine& line, int number) {
    xmlNodePtr group = out.node(out.message(), "G_SG26");
    out.text(out.node(group, "S_LIN"), "D_1082", std::to_string(number));
    if (!line.description.empty()) {
        xmlNodePtr imd = out.node(group, "S_IMD");
        out.text(imd, "D_7077", "F");
        out.text(out.node(imd, "C_C273"), "D_7008", clip(line.description, 256));
    }
    if (line.quantity) {
        xmlNodePtr c186 = out.node(out.node(group, "S_QTY"), "C_C186");
        out.text(c186, "D_6063", "47");
        char quantity[64];
        std::snprintf(quantity, sizeof quantity, "%.4f", *line.quantity);
        out.text(c186, "D_6060", quantity);
        out.text(c186, "D_6411", "C62");
    }
    if (line.amount) {
        out.amount(out.node(group, "G_SG27"), "203", *line.amount);
    }
    if (line.unit_price) {
        xmlNodePtr c509 = out.node(out.node(out.node(group, "G_SG29"), "S_PRI"), "C_C509");
        out.text(c509, "D_5125", "AAA");
        out.text(c509, "D_5118", format_hundredths(*line.unit_price));
    }
    if (line.vat_percentage) {
        out.vat(out.node(group, "G_SG34"), *line.vat_percentage);
    }
}

} // namespace

std::optional<Hundredths> parse_amount(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c != ' ' && c != '\'') {
            digits += c;
        }
    }
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    const auto comma = digits.rfind(',');
    const auto point = digits.rfind('.');
    // The separator that comes last is the decimal one; a lone comma is decimal too.
    std::size_t decimal = std::string::npos;
    if (comma != std::string::npos && (point == std::string::npos || comma > point)) {
        decimal = comma;
    } else if (point != std::string::npos) {
        decimal = point;
    }
    std::string whole = digits.substr(0, decimal);
    std::string fraction = decimal == std::string::npos ? "" : digits.substr(decimal + 1);
    std::erase_if(whole, [](char c) { return c == '.' || c == ','; });
    if ((whole.empty() && fraction.empty()) || whole.size() > 15 ||
        whole.find_first_not_of("0123456789") != std::string::npos ||
        fraction.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    Hundredths value = whole.empty() ? 0 : std::stoll(whole) * 100;
    if (!fraction.empty()) {
        // Round half away from zero on the third decimal.
        const std::string padded = (fraction + "000").substr(0, 3);
        value += (std::stoi(padded) + 5) / 10;
    }
    return negative ? -value : value;
}

std::optional<std::string> parse_date(std::string_view text) {
    int year = 0;
    int month = 0;
    int day = 0;
    char tail = 0;
    const std::string copy(text);
    if (copy.size() == 10 && copy[4] == '-' &&
        std::sscanf(copy.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) == 3) {
    } else if (copy.size() == 10 && copy[2] == '.' &&
               std::sscanf(copy.c_str(), "%2d.%2d.%4d%c", &day, &month, &year, &tail) == 3) {
    } else {
        return std::nullopt;
    }
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1900 || month < 1 || month > 12 || day < 1 ||
        day > days[month - 1] + (month == 2 && leap ? 1 : 0)) {
        return std::nullopt;
    }
    char result[11];
    std::snprintf(result, sizeof result, "%04d-%02d-%02d", year, month, day);
    return std::string(result);
}

std::string format_hundredths(Hundredths value) {
    const Hundredths magnitude = value < 0 ? -value : value;
    char text[40];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", value < 0 ? "-" : "", magnitude / 100,
                  magnitude % 100);
    return text;
}

std::string confirmed_value(const json& details, const std::string& datum) {
    const json fields = details.is_object() ? details.value("fields", json::array()) : json::array();
    return lookup(values_by_name(fields), datum);
}

EslogInvoice eslog_from_confirmed(const json& details, bool is_proforma, const Party& buyer) {
    const json fields = details.is_object() ? details.value("fields", json::array()) : json::array();
    const auto values = values_by_name(fields);
    auto get = [&](const std::string& datum) { return lookup(values, datum); };

    EslogInvoice invoice;
    invoice.proforma = is_proforma;
    invoice.number = get("invoice_number");
    invoice.issue_date = date_of(get("invoice_date"), "invoice date");
    invoice.service_date = date_of(get("service_date"), "service date");
    invoice.due_date = date_of(get("payment_due_date"), "payment due date");
    if (const auto currency = get("currency"); !currency.empty()) {
        invoice.currency = currency;
    }
    invoice.supplier.name = get("supplier_name");
    invoice.supplier.vat_id = get("supplier_vat_id");
    invoice.supplier.street = trimmed(get("supplier_street_name") + " " + get("supplier_street_number"));
    invoice.supplier.city = get("supplier_city");
    invoice.supplier.postal_code = get("supplier_postal_code");
    invoice.supplier.country_code = get("supplier_country_code");
    if (invoice.supplier.country_code.empty() && invoice.supplier.vat_id.size() > 2 &&
        std::isalpha(static_cast<unsigned char>(invoice.supplier.vat_id[0])) &&
        std::isalpha(static_cast<unsigned char>(invoice.supplier.vat_id[1]))) {
        invoice.supplier.country_code = invoice.supplier.vat_id.substr(0, 2);
    }
    invoice.buyer = buyer;
    if (const auto vat_id = get("buyer_vat_id"); !vat_id.empty()) {
        invoice.buyer.vat_id = vat_id;
    }
    invoice.iban = get("iban");
    invoice.payment_reference = get("payment_reference");
    invoice.purpose_code = get("purpose_code");
    invoice.net_total = amount_of(get("net_amount"), "net amount");
    invoice.vat_total = amount_of(get("vat_amount"), "VAT amount");
    invoice.total = amount_of(get("total_amount"), "total amount");

    for (const auto& row : details.is_object() ? details.value("vat_rates", json::array())
                                               : json::array()) {
        VatBreakdown breakdown;
        const auto percentage = amount_of(amount_text(row.value("percentage", json())), "VAT rate");
        const auto net = amount_of(amount_text(row.value("net", json())), "VAT base");
        const auto vat = amount_of(amount_text(row.value("vat", json())), "VAT");
        breakdown.percentage = percentage.value_or(0);
        breakdown.net = net.value_or(0);
        breakdown.vat = vat.value_or(0);
        // The review sends a row of zeros for an invoice without a breakdown.
        if (breakdown.percentage != 0 || breakdown.net != 0 || breakdown.vat != 0) {
            invoice.vat_rows.push_back(breakdown);
        }
    }
    invoice.lines = lines_of(details.is_object() ? details.value("line_items", json()) : json());
    return invoice;
}

std::string write_eslog(const EslogInvoice& invoice) {
    check_required(invoice);
    Writer out;
    xmlNodePtr message = out.message();

    xmlNodePtr unh = out.node(message, "S_UNH");
    out.text(unh, "D_0062", clip(invoice.number, 14));
    xmlNodePtr s009 = out.node(unh, "C_S009");
    out.text(s009, "D_0065", "INVOIC");
    out.text(s009, "D_0052", "D");
    out.text(s009, "D_0054", "01B");
    out.text(s009, "D_0051", "UN");

    xmlNodePtr bgm = out.node(message, "S_BGM");
    out.text(out.node(bgm, "C_C002"), "D_1001", invoice.proforma ? "325" : "380");
    out.text(out.node(bgm, "C_C106"), "D_1004", invoice.number);

    out.date(message, "137", invoice.issue_date);
    if (!invoice.service_date.empty()) {
        out.date(message, "35", invoice.service_date);
    }
    if (!invoice.purpose_code.empty()) {
        xmlNodePtr ftx = out.node(message, "S_FTX");
        out.text(ftx, "D_4451", "ALQ");
        out.text(out.node(ftx, "C_C108"), "D_4440", invoice.purpose_code);
    }
    if (!invoice.payment_reference.empty()) {
        out.reference(out.node(message, "G_SG1"), "PQ", invoice.payment_reference);
    }
    out.party("BY", invoice.buyer, "");
    out.party("SE", invoice.supplier, invoice.iban);

    xmlNodePtr c504 = out.node(out.node(out.node(message, "G_SG7"), "S_CUX"), "C_C504");
    out.text(c504, "D_6347", "2");
    out.text(c504, "D_6345", invoice.currency);

    if (!invoice.due_date.empty()) {
        xmlNodePtr terms = out.node(message, "G_SG8");
        out.text(out.node(terms, "S_PAT"), "D_4279", "1");
        out.date(terms, "13", invoice.due_date);
    }
    for (std::size_t i = 0; i < invoice.lines.size(); ++i) {
        write_line(out, invoice.lines[i], static_cast<int>(i + 1));
    }
    out.text(out.node(message, "S_UNS"), "D_0081", "S");

    Hundredths rows_net = 0;
    Hundredths rows_vat = 0;
    for (const auto& row : invoice.vat_rows) {
        rows_net += row.net;
        rows_vat += row.vat;
    }
    const auto net = invoice.net_total ? invoice.net_total
                                       : (invoice.vat_rows.empty() ? std::nullopt
                                                                   : std::optional(rows_net));
    const auto vat = invoice.vat_total ? invoice.vat_total
                                       : (invoice.vat_rows.empty() ? std::nullopt
                                                                   : std::optional(rows_vat));
    if (!invoice.lines.empty()) {
        Hundredths lines_total = 0;
        for (const auto& line : invoice.lines) {
            lines_total += line.amount.value_or(0);
        }
        out.amount(out.node(message, "G_SG50"), "79", lines_total);
    }
    if (net) {
        out.amount(out.node(message, "G_SG50"), "389", *net);
    }
    out.amount(out.node(message, "G_SG50"), "388", *invoice.total);
    if (vat) {
        out.amount(out.node(message, "G_SG50"), "176", *vat);
    }
    out.amount(out.node(message, "G_SG50"), "9", *invoice.total);
    for (const auto& row : invoice.vat_rows) {
        xmlNodePtr group = out.node(message, "G_SG52");
        out.vat(group, row.percentage);
        out.amount(group, "125", row.net);
        out.amount(group, "124", row.vat);
    }

    std::string xml = out.serialised();
    const auto problems = XmlSchema::eslog().problems(xml);
    if (!problems.empty()) {
        throw invalid("The e-SLOG document is not valid: " + problems.front());
    }
    return xml;
}

} // namespace korvel::documents
