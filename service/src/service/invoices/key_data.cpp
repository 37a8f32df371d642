/*
 * Checks an extraction result for five key data, reading each through field_value by its FieldKey,
 * builds the rejection reason from those missing in table order, and recognises e-SLOG input by
 * its recognition type.
 */
#include "service/invoices/key_data.h"

#include "service/invoices/confirmed_details.h"

#include <array>

namespace korvel::service {

namespace {

using extraction::FieldKey;

// The order here is the order missing_key_data returns and the reason lists.
const std::array<std::pair<FieldKey, KeyDatum>, 5> kKeyData{{
    {FieldKey::InvoiceNumber, {"invoice_number", "invoice number"}},
    {FieldKey::BuyerName, {"buyer_name", "buyer name"}},
    {FieldKey::SupplierVatId, {"supplier_vat_id", "supplier VAT ID"}},
    {FieldKey::BuyerVatId, {"buyer_vat_id", "buyer VAT ID"}},
    {FieldKey::TotalAmount, {"total_amount", "total amount"}},
}};

} // namespace

std::vector<KeyDatum> missing_key_data(const nlohmann::json& received_details) {
    std::vector<KeyDatum> missing;
    for (const auto& [key, datum] : kKeyData) {
        // Each document type names the same datum its own way.
        if (field_value(received_details, key).empty()) {
            missing.push_back(datum);
        }
    }
    return missing;
}

std::string missing_key_data_reason(const std::vector<KeyDatum>& missing) {
    std::string reason = "Key data missing: ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        reason += (i > 0 ? ", " : "") + std::string(missing[i].label);
    }
    return reason + ".";
}

bool is_eslog_input(const std::string& recognition_type) {
    // A case-sensitive prefix test.
    return recognition_type.starts_with("eslog");
}

} // namespace korvel::service
