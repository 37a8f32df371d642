/*
 * Turns a review confirmation's JSON details into a ConfirmedInvoice, and converts that record to
 * and from the JSON stored beside the details. Fields gathers the named fields by canonical key.
 * Reader parses dates and amounts, appending a message to the invoice's unreadable list for each
 * non-empty text that will not parse. lines_of reads line items, leaving an unreadable line value
 * empty without noting it. confirmed_json writes amounts and dates as text, and
 * confirmed_from_json reads them back through the same cents_of and date_of parsers.
 */
#include "service/invoices/confirmed_details.h"

#include "document_types.h"
#include "parse.h"

#include <array>
#include <cctype>
#include <charconv>
#include <map>

namespace korvel::service {

using documents::Cents;
using documents::ConfirmedInvoice;
using extraction::FieldKey;
using extraction::LineKey;
using nlohmann::json;
using Date = std::chrono::year_month_day;

namespace {

// Whitespace here means space, tab, CR and LF only. A text made of nothing else gives an empty
// string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A JSON value as the text it stands for: numbers in their shortest exact form.
std::string text_of(const json& value) {
    if (value.is_string()) {
        return trimmed(value.get<std::string>());
    }
    // Null, booleans, arrays and objects give an empty text, which every later reading treats as
    // no value.
    return value.is_number() ? value.dump() : std::string();
}

// The first value of a field in either shape: confirmations say `value`, extraction results
// `values`.
std::string first_value(const json& field) {
    // 'value' is tried before 'values'. A key that is present but neither a string nor a non-empty
    // array falls through to the next key, and finally to an empty text.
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
            // An array entry is either an object carrying its own 'value' or the value itself.
            // Only the first entry counts.
            return text_of(first.is_object() ? first.value("value", json()) : first);
        }
    }
    return {};
}

// Machine form first ("1234.567" is a decimal), then the ways people print amounts.
std::optional<extraction::Amount> amount_of(const std::string& text) {
    const auto amount = extraction::parse_decimal(text);
    return amount ? amount : extraction::parse_amount(text);
}

std::optional<Cents> cents_of(const std::string& text) {
    const auto amount = amount_of(text);
    if (!amount) {
        return std::nullopt;
    }
    // The rounded amount's e4 divided by 100 is the Cents value; an e4 of 123400, for example,
    // gives 1234.
    return extraction::round_cents(*amount).e4 / 100;
}

// The canonical "YYYY-MM-DD" of parse_date as a date.
std::optional<Date> date_of(const std::string& text) {
    const auto canonical = extraction::parse_date(text);
    if (!canonical) {
        return std::nullopt;
    }
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    const char* at = canonical->data();
    // The offsets rely on the canonical YYYY-MM-DD text: the year is at 0-3, the month at 5-6 and
    // the day at 8-9.
    std::from_chars(at, at + 4, year);
    std::from_chars(at + 5, at + 7, month);
    std::from_chars(at + 8, at + 10, day);
    return Date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
}

// The fields of the details by canonical key. A canonical name goes before another layout's
// name for the same field; names no layout has (the supplier's address) stay as they are.
class Fields {
public:
    // Details that are not an array give no fields. Entries without a string 'name' are skipped.
    explicit Fields(const json& fields) {
        if (!fields.is_array()) {
            return;
        }
        for (const auto& field : fields) {
            if (!field.is_object() || !field.contains("name") || !field["name"].is_string()) {
                continue;
            }
            const std::string name = field["name"].get<std::string>();
            const std::string value = first_value(field);
            // A name field_key_of does not know goes to others_, where a later duplicate replaces
            // an earlier one.
            const auto key = extraction::field_key_of(name);
            if (!key) {
                others_[name] = value;
                continue;
            }
            auto& [text, canonical] = keyed_[static_cast<int>(*key)];
            const bool is_canonical = name == extraction::field_info(*key).name;
            // An empty value never counts. The first value for a key is kept, except that a value
            // under the key's canonical name replaces one kept from another layout's name. So in
            // the order other name, canonical name, other name, the canonical value wins, and a
            // second canonical value is ignored.
            if (!value.empty() && (text.empty() || (is_canonical && !canonical))) {
                text = value;
                canonical = is_canonical;
            }
        }
    }

    // A key with no value gives a reference to an empty string, valid while this Fields lives, so
    // callers need not test for presence.
    const std::string& operator[](FieldKey key) const {
        return keyed_[static_cast<int>(key)].first;
    }
    std::string other(const std::string& name) const {
        const auto found = others_.find(name);
        return found == others_.end() ? std::string() : found->second;
    }

private:
    // Indexed by the key's integer value. The bool records whether the kept text came under the
    // canonical name.
    std::array<std::pair<std::string, bool>, extraction::kFieldKeyCount> keyed_;
    std::map<std::string, std::string> others_;
};

// Values of a kind, with what cannot be read noted in the reading's order.
class Reader {
public:
    explicit Reader(ConfirmedInvoice& invoice) : invoice_(invoice) {}

    std::optional<Cents> amount(const std::string& text, const std::string& what) {
        return value(cents_of, text, what, "an amount");
    }
    std::optional<Date> date(const std::string& text, const std::string& what) {
        return value(date_of, text, what, "a date");
    }

private:
    template <class Read>
    auto value(Read read, const std::string& text, const std::string& what, const char* kind)
        -> decltype(read(text)) {
        // An empty text is simply absent and is not reported. Only a non-empty text that fails to
        // parse adds a message, in the order the reads are made.
        if (text.empty()) {
            return std::nullopt;
        }
        auto value = read(text);
        if (!value) {
            // For example: The net amount "abc" is not an amount.
            invoice_.unreadable.push_back("The " + what + " \"" + text + "\" is not " + kind + ".");
        }
        return value;
    }

    ConfirmedInvoice& invoice_;
};

// Each item is either an object holding a 'fields' array or that array itself. Any other item is
// skipped.
std::vector<documents::InvoiceLine> lines_of(const json& items) {
    std::vector<documents::InvoiceLine> lines;
    if (!items.is_array()) {
        return lines;
    }
    for (const auto& item : items) {
        const json& cells = item.is_object() ? item.value("fields", json()) : item;
        if (!cells.is_array()) {
            continue;
        }
        std::map<LineKey, std::string> values;
        for (const auto& cell : cells) {
            const auto key = cell.is_object() && cell.contains("name") && cell["name"].is_string()
                                 ? extraction::line_key_of(cell["name"].get<std::string>())
                                 : std::nullopt;
            // Cells with an unknown or missing name, or an empty value, are dropped. try_emplace
            // keeps the first value when a key repeats.
            if (const auto value = key ? first_value(cell) : ""; !value.empty()) {
                values.try_emplace(*key, value);
            }
        }
        auto value = [&](LineKey key) {
            const auto found = values.find(key);
            return found == values.end() ? std::string() : found->second;
        };
        // A line's amount that cannot be read is left out: the totals still stand.
        documents::InvoiceLine line;
        line.description = value(LineKey::Description);
        // Quantity keeps the parsed e4 as it is, with no rounding to cents.
        if (const auto quantity = amount_of(value(LineKey::Quantity))) {
            line.quantity_e4 = quantity->e4;
        }
        line.unit_price = cents_of(value(LineKey::UnitPrice));
        line.amount = cents_of(value(LineKey::Amount));
        // The VAT rate goes through the same cents conversion as the amounts, so it is stored in
        // Cents form.
        line.vat_percentage = cents_of(value(LineKey::VatRate));
        // A line with neither a description nor a readable amount is dropped, even if it has a
        // quantity or a price.
        if (!line.description.empty() || line.amount) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

} // namespace

// Builds a whole Fields over the details to answer for one key. Non-object details, or details
// without 'fields', give an empty text.
std::string field_value(const json& details, FieldKey key) {
    const json& object = details.is_object() ? details : json::object();
    return Fields(object.value("fields", json::array()))[key];
}

ConfirmedInvoice read_confirmed(const json& details, bool is_proforma) {
    // Non-object details read as an empty object, so every field comes out empty or absent.
    const json& object = details.is_object() ? details : json::object();
    const Fields fields(object.value("fields", json::array()));
    ConfirmedInvoice invoice;
    Reader read(invoice);
    invoice.proforma = is_proforma;
    invoice.number = fields[FieldKey::InvoiceNumber];
    invoice.issue_date = read.date(fields[FieldKey::InvoiceDate], "invoice date");
    invoice.service_date = read.date(fields[FieldKey::ServiceDate], "service date");
    invoice.due_date = read.date(fields[FieldKey::PaymentDueDate], "payment due date");
    // Currency is set only when given, leaving whatever ConfirmedInvoice holds by default
    // otherwise.
    if (const auto& currency = fields[FieldKey::Currency]; !currency.empty()) {
        invoice.currency = currency;
    }
    auto& supplier = invoice.supplier;
    supplier.name = fields[FieldKey::SupplierName];
    supplier.vat_id = fields[FieldKey::SupplierVatId];
    // Street name and number are joined with a space and then trimmed. Either part alone gives no
    // stray space, and both absent give an empty street.
    supplier.street = trimmed(fields.other("supplier_street_name") + " " +
                              fields.other("supplier_street_number"));
    supplier.city = fields.other("supplier_city");
    supplier.postal_code = fields.other("supplier_postal_code");
    supplier.country_code = fields.other("supplier_country_code");
    // Without a stated country code, the first two letters of a supplier VAT id longer than two
    // characters become the country code.
    if (supplier.country_code.empty() && supplier.vat_id.size() > 2 &&
        std::isalpha(static_cast<unsigned char>(supplier.vat_id[0])) &&
        std::isalpha(static_cast<unsigned char>(supplier.vat_id[1]))) {
        supplier.country_code = supplier.vat_id.substr(0, 2);
    }
    invoice.buyer_vat_id = fields[FieldKey::BuyerVatId];
    invoice.iban = fields[FieldKey::Iban];
    invoice.payment_reference = fields[FieldKey::PaymentReference];
    invoice.purpose_code = fields[FieldKey::PurposeCode];
    invoice.net_total = read.amount(fields[FieldKey::NetAmount], "net amount");
    invoice.vat_total = read.amount(fields[FieldKey::VatAmount], "VAT amount");
    invoice.total = read.amount(fields[FieldKey::TotalAmount], "total amount");

    const json rows = object.value("vat_rates", json::array());
    for (const auto& row : rows.is_array() ? rows : json::array()) {
        if (!row.is_object()) {
            continue;
        }
        documents::VatBreakdown breakdown;
        // text_of turns a JSON number into its dump, so a number and its written form read alike.
        // Each of the three values goes through Reader, so a bad one is reported and then counts
        // as zero.
        breakdown.percentage =
            read.amount(text_of(row.value("percentage", json())), "VAT rate").value_or(0);
        breakdown.net = read.amount(text_of(row.value("net", json())), "VAT base").value_or(0);
        breakdown.vat = read.amount(text_of(row.value("vat", json())), "VAT").value_or(0);
        // The review sends a row of zeros for an invoice without a breakdown.
        if (breakdown.percentage != 0 || breakdown.net != 0 || breakdown.vat != 0) {
            invoice.vat_rows.push_back(breakdown);
        }
    }
    invoice.lines = lines_of(object.value("line_items", json()));
    return invoice;
}

namespace {

// An absent value is stored as JSON null, which stored_cents and stored_date read back as absent.
json optional_cents(const std::optional<Cents>& value) {
    return value ? json(documents::cents_text(*value)) : json();
}
json optional_date(const std::optional<Date>& value) {
    return value ? json(documents::date_text(*value)) : json();
}
// Only string members are parsed. Anything else, null included, reads as absent.
std::optional<Cents> stored_cents(const json& value) {
    return value.is_string() ? cents_of(value.get<std::string>()) : std::nullopt;
}
std::optional<Date> stored_date(const json& value) {
    return value.is_string() ? date_of(value.get<std::string>()) : std::nullopt;
}

} // namespace

// Every member is written, empty strings and nulls included. Amounts, rates, quantities and dates
// are written as text.
json confirmed_json(const ConfirmedInvoice& invoice) {
    const auto& supplier = invoice.supplier;
    json rows = json::array();
    for (const auto& row : invoice.vat_rows) {
        rows.push_back({{"percentage", documents::cents_text(row.percentage)},
                        {"net", documents::cents_text(row.net)},
                        {"vat", documents::cents_text(row.vat)}});
    }
    json lines = json::array();
    for (const auto& line : invoice.lines) {
        lines.push_back(
            {{"description", line.description},
             {"quantity",
              line.quantity_e4 ? json(documents::quantity_text(*line.quantity_e4)) : json()},
             {"unit_price", optional_cents(line.unit_price)},
             {"amount", optional_cents(line.amount)},
             {"vat_rate", optional_cents(line.vat_percentage)}});
    }
    return {{"is_proforma", invoice.proforma},
            {"invoice_number", invoice.number},
            {"invoice_date", optional_date(invoice.issue_date)},
            {"service_date", optional_date(invoice.service_date)},
            {"payment_due_date", optional_date(invoice.due_date)},
            {"currency", invoice.currency},
            {"supplier_name", supplier.name},
            {"supplier_vat_id", supplier.vat_id},
            {"supplier_street", supplier.street},
            {"supplier_city", supplier.city},
            {"supplier_postal_code", supplier.postal_code},
            {"supplier_country_code", supplier.country_code},
            {"buyer_vat_id", invoice.buyer_vat_id},
            {"iban", invoice.iban},
            {"payment_reference", invoice.payment_reference},
            {"purpose_code", invoice.purpose_code},
            {"net_amount", optional_cents(invoice.net_total)},
            {"vat_amount", optional_cents(invoice.vat_total)},
            {"total_amount", optional_cents(invoice.total)},
            {"vat_rates", rows},
            {"line_items", lines},
            {"unreadable", invoice.unreadable}};
}

ConfirmedInvoice confirmed_from_json(const json& stored) {
    ConfirmedInvoice invoice;
    // A missing member gives an empty text or null. nlohmann's value() throws type_error when the
    // member exists with a type other than the default's.
    auto text = [&](const char* key) { return stored.value(key, std::string()); };
    auto member = [&](const char* key) { return stored.value(key, json()); };
    invoice.proforma = stored.value("is_proforma", false);
    invoice.number = text("invoice_number");
    invoice.issue_date = stored_date(member("invoice_date"));
    invoice.service_date = stored_date(member("service_date"));
    invoice.due_date = stored_date(member("payment_due_date"));
    invoice.currency = text("currency");
    invoice.supplier = {text("supplier_name"),        text("supplier_vat_id"),
                        text("supplier_street"),      text("supplier_city"),
                        text("supplier_postal_code"), text("supplier_country_code")};
    invoice.buyer_vat_id = text("buyer_vat_id");
    invoice.iban = text("iban");
    invoice.payment_reference = text("payment_reference");
    invoice.purpose_code = text("purpose_code");
    invoice.net_total = stored_cents(member("net_amount"));
    invoice.vat_total = stored_cents(member("vat_amount"));
    invoice.total = stored_cents(member("total_amount"));
    // Stored VAT rows are taken as they are, all-zero rows included, unlike read_confirmed, which
    // drops them.
    for (const auto& row : stored.value("vat_rates", json::array())) {
        invoice.vat_rows.push_back({stored_cents(row.value("percentage", json())).value_or(0),
                                    stored_cents(row.value("net", json())).value_or(0),
                                    stored_cents(row.value("vat", json())).value_or(0)});
    }
    for (const auto& item : stored.value("line_items", json::array())) {
        documents::InvoiceLine line;
        line.description = item.value("description", std::string());
        // The quantity text goes back through amount_of, the parser lines_of uses, and a
        // non-string quantity stays absent.
        if (const auto quantity = item.value("quantity", json()); quantity.is_string()) {
            if (const auto e4 = amount_of(quantity.get<std::string>())) {
                line.quantity_e4 = e4->e4;
            }
        }
        line.unit_price = stored_cents(item.value("unit_price", json()));
        line.amount = stored_cents(item.value("amount", json()));
        line.vat_percentage = stored_cents(item.value("vat_rate", json()));
        // Every stored line is kept, without lines_of's description-or-amount filter.
        invoice.lines.push_back(std::move(line));
    }
    invoice.unreadable = stored.value("unreadable", std::vector<std::string>{});
    return invoice;
}

} // namespace korvel::service
