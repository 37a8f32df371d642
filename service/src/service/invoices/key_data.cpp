#include "service/invoices/key_data.h"

#include "documents/eslog_invoice.h"

#include <array>

namespace korvel::service {

namespace {

constexpr std::array<KeyDatum, 5> kKeyData{{
    {"invoice_number", "invoice number"},
    {"buyer_name", "buyer name"},
    {"supplier_vat_id", "supplier VAT ID"},
    {"buyer_vat_id", "buyer VAT ID"},
    {"total_amount", "total amount"},
}};

} // namespace

std::vector<KeyDatum> missing_key_data(const nlohmann::json& received_details) {
    std::vector<KeyDatum> missing;
    for (const auto& datum : kKeyData) {
        // The confirmed details' reading knows each document type's names for the same datum.
        if (documents::confirmed_value(received_details, datum.name).empty()) {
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
    return recognition_type.starts_with("eslog");
}

} // namespace korvel::service
