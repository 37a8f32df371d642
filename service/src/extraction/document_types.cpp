/*
 * Relates document type names to the field names their review layouts use. A type name selects one
 * of four groups, and field_names gives that group's name for each canonical field it covers, in
 * layout order. field_key_of and line_key_of map a name from any layout, or a canonical name, back
 * to its key. The lists in field_names are the one table that both directions read.
 */
#include "document_types.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace korvel::extraction {

// Case-insensitive substring tests in a fixed order, where the first match wins: "V1 Morva" gives
// V1, "MORVA-eslog" gives Eslog, and a name matching none gives Generic.
DocumentTypeGroup document_type_group(std::string_view document_type_name) {
    std::string lower(document_type_name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("v1") != std::string::npos)
        return DocumentTypeGroup::V1;
    if (lower.find("morva") != std::string::npos)
        return DocumentTypeGroup::Eslog;
    if (lower.find("minimax") != std::string::npos)
        return DocumentTypeGroup::Minimax;
    return DocumentTypeGroup::Generic;
}

std::vector<NamedField> field_names(DocumentTypeGroup group) {
    using K = FieldKey;
    // The groups differ in which keys they name: Minimax names no buyer VAT id, V1 and Eslog no
    // supplier name, and Generic no net or VAT amount.
    switch (group) {
    case DocumentTypeGroup::Eslog:
        return {{K::SupplierVatId, "vat_id_publisher"},
                {K::BuyerVatId, "vat_id_buyer"},
                {K::InvoiceNumber, "invoice_number"},
                {K::PaymentReference, "payment_reference"},
                {K::InvoiceDate, "invoice_date"},
                {K::ServiceDate, "service_provided_at_date"},
                {K::PaymentDueDate, "pay_until_date"},
                {K::NetAmount, "net_amount"},
                {K::VatAmount, "vat_amount"},
                {K::TotalAmount, "total_amount"},
                {K::Iban, "IBAN"},
                {K::PurposeCode, "payment_purpose_code"},
                {K::Currency, "currency"}};
    case DocumentTypeGroup::V1:
        return {{K::SupplierVatId, "vat_id_publisher"},
                {K::BuyerVatId, "vat_id_buyer"},
                {K::InvoiceNumber, "inv_num"},
                {K::PaymentReference, "reference"},
                {K::InvoiceDate, "inv_date"},
                {K::ServiceDate, "service_provided_at"},
                {K::PaymentDueDate, "pay_until"},
                {K::NetAmount, "net"},
                {K::VatAmount, "vat"},
                {K::TotalAmount, "gross"},
                {K::Iban, "iban"},
                {K::PurposeCode, "purpose_code"}};
    case DocumentTypeGroup::Minimax:
        return {{K::SupplierVatId, "supplier_vat_id"},
                {K::InvoiceNumber, "invoice_number"},
                {K::PaymentReference, "payment_reference"},
                {K::InvoiceDate, "invoice_date"},
                {K::ServiceDate, "service_date"},
                {K::PaymentDueDate, "payment_due_date"},
                {K::NetAmount, "net_amount"},
                {K::VatAmount, "vat_amount"},
                {K::TotalAmount, "total_amount"},
                {K::Iban, "iban"},
                {K::DocumentKind, "document_type"},
                {K::Currency, "currency_code"}};
    case DocumentTypeGroup::Generic:
        // Generic, like any value not listed, falls through to the list after the switch.
        break;
    }
    return {{K::SupplierName, "supplier_name"},
            {K::SupplierVatId, "supplier_vat_id"},
            {K::BuyerVatId, "buyer_vat_id"},
            {K::InvoiceNumber, "invoice_number"},
            {K::PurchasingOrder, "purchasing_order"},
            {K::DeliveryNote, "delivery_note"},
            {K::PaymentReference, "payment_reference"},
            {K::InvoiceDate, "invoice_date"},
            {K::ServiceDate, "service_date"},
            {K::PaymentDueDate, "payment_due_date"},
            {K::Iban, "iban"},
            {K::TotalAmount, "total_amount"},
            {K::Currency, "currency"}};
}

bool has_vat_breakdown(DocumentTypeGroup group) {
    // Agrees with field_names, where only the Generic list lacks net and VAT amounts.
    return group != DocumentTypeGroup::Generic;
}

std::optional<FieldKey> field_key_of(std::string_view name) {
    // Canonical names from field_info are tried first, then the layouts in the order Eslog, V1,
    // Minimax, so "gross" gives TotalAmount through V1; each lookup rebuilds the three lists.
    for (int k = 0; k < kFieldKeyCount; ++k) {
        if (name == field_info(static_cast<FieldKey>(k)).name)
            return static_cast<FieldKey>(k);
    }
    for (auto group : {DocumentTypeGroup::Eslog, DocumentTypeGroup::V1, DocumentTypeGroup::Minimax})
        for (const auto& named : field_names(group))
            if (name == named.name)
                return named.key;
    // The supplier as the history lists its other names for it.
    if (name == "publisher_name" || name == "partner")
        return FieldKey::SupplierName;
    return std::nullopt;
}

std::optional<LineKey> line_key_of(std::string_view name) {
    for (auto key : {LineKey::Description, LineKey::Quantity, LineKey::UnitPrice, LineKey::Amount,
                     LineKey::VatRate})
        if (name == line_key_name(key))
            return key;
    // Names line items are given by the tables of other programs.
    static const std::pair<std::string_view, LineKey> others[] = {
        {"item_name", LineKey::Description},
        {"name", LineKey::Description},
        {"price", LineKey::UnitPrice},
        {"net_amount", LineKey::Amount},
        {"net", LineKey::Amount},
        {"vat_percentage", LineKey::VatRate},
    };
    for (const auto& [other, key] : others)
        if (name == other)
            return key;
    return std::nullopt;
}

} // namespace korvel::extraction
