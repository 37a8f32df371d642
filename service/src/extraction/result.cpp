/*
 * Builds the fixed tables behind the extraction result types: one descriptor per field key, the
 * wire names of line keys, data types and failure kinds, and the union of two boxes. kFields is
 * indexed by the numeric value of FieldKey, so field_info and empty_fields both rely on its rows
 * staying in enum order with exactly kFieldKeyCount entries. A result built from empty_fields
 * therefore holds one field per key in key order, which ExtractionResult::field depends on.
 */
#include "result.h"

#include <algorithm>
#include <array>

namespace korvel::extraction {

// Example: a at (10,20) sized 30x5 and b at (15,40) sized 50x10 give x0=10, y0=20,
// x1=max(40,65)=65 and y1=max(25,50)=50, so the union is (10,20) sized 55x30.
Box unite(const Box& a, const Box& b) {
    // An unlocated a is replaced by b as a whole, so folding boxes from a default Box yields the
    // first located box.
    if (!a.located())
        return b;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width);
    const int y1 = std::max(a.y + a.height, b.y + b.height);
    // The page is taken from a alone; b's page is never compared.
    return Box{x0, y0, x1 - x0, y1 - y0, a.page};
}

namespace {

// Rows must follow FieldKey order, because field_info looks a row up by the enum's numeric value
// and empty_fields emits fields in row order. The last member marks fields that may hold several
// values.
constexpr std::array<FieldInfo, kFieldKeyCount> kFields{{
    {FieldKey::SupplierName, "supplier_name", DataType::String, false},
    {FieldKey::SupplierVatId, "supplier_vat_id", DataType::VatId, false},
    {FieldKey::BuyerVatId, "buyer_vat_id", DataType::VatId, false},
    {FieldKey::InvoiceNumber, "invoice_number", DataType::String, false},
    {FieldKey::InvoiceDate, "invoice_date", DataType::Date, false},
    {FieldKey::ServiceDate, "service_date", DataType::Date, false},
    {FieldKey::PaymentDueDate, "payment_due_date", DataType::Date, false},
    {FieldKey::Currency, "currency", DataType::String, false},
    {FieldKey::NetAmount, "net_amount", DataType::Number, false},
    {FieldKey::VatAmount, "vat_amount", DataType::Number, false},
    {FieldKey::TotalAmount, "total_amount", DataType::Number, false},
    {FieldKey::Iban, "iban", DataType::String, false},
    {FieldKey::PaymentReference, "payment_reference", DataType::String, false},
    {FieldKey::PurposeCode, "purpose_code", DataType::String, false},
    {FieldKey::PurchasingOrder, "purchasing_order", DataType::String, true},
    {FieldKey::DeliveryNote, "delivery_note", DataType::String, true},
    {FieldKey::DocumentKind, "document_kind", DataType::String, false},
    {FieldKey::BuyerName, "buyer_name", DataType::String, false},
}};

} // namespace

// at() throws std::out_of_range for a key beyond the table instead of reading past it.
const FieldInfo& field_info(FieldKey key) {
    return kFields.at(static_cast<int>(key));
}

const char* line_key_name(LineKey key) {
    switch (key) {
    case LineKey::Description:
        return "description";
    case LineKey::Quantity:
        return "quantity";
    case LineKey::UnitPrice:
        return "unit_price";
    case LineKey::Amount:
        return "amount";
    case LineKey::VatRate:
        return "vat_rate";
    }
    // Reached only for a value outside the enumerators, such as one produced by a cast.
    return "";
}

const char* data_type_name(DataType type) {
    switch (type) {
    case DataType::String:
        return "STRING";
    case DataType::Number:
        return "NUMBER";
    case DataType::Date:
        return "DATE";
    case DataType::VatId:
        return "VAT_ID";
    }
    // A value outside the enumerators is reported under the first type's name.
    return "STRING";
}

const char* failure_kind_name(FailureKind kind) {
    switch (kind) {
    case FailureKind::Unsupported:
        return "unsupported";
    case FailureKind::Corrupt:
        return "corrupt";
    case FailureKind::Encrypted:
        return "encrypted";
    case FailureKind::TooLarge:
        return "too_large";
    case FailureKind::TimeLimit:
        return "time_limit";
    case FailureKind::MemoryLimit:
        return "memory_limit";
    case FailureKind::Crashed:
        return "crashed";
    }
    // A value outside the enumerators is named as a crash, the same kind failure_from_json gives
    // an unknown name.
    return "crashed";
}

// Yields kFieldKeyCount fields in key order, so that ExtractionResult::field can index them by
// key.
std::vector<Field> empty_fields() {
    std::vector<Field> fields;
    for (const auto& info : kFields)
        fields.push_back(Field{info.key, {}});
    return fields;
}

std::optional<std::string> ExtractionResult::value(FieldKey key) const {
    const auto& f = field(key);
    // Only the first value counts: a first value without text yields nullopt even when later
    // values carry text.
    if (f.values.empty() || !f.values.front().value)
        return std::nullopt;
    return f.values.front().value;
}

} // namespace korvel::extraction
