#pragma once

// What a tenant that rejects incomplete documents requires of an extraction result, and which
// documents are electronic e-SLOG invoices.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace korvel::service {

struct KeyDatum {
    const char* name;  // the field's name in the generic document type
    const char* label; // as the reason and the mail name it
};

// The key data the extraction result lacks, whatever names its document type gives them.
std::vector<KeyDatum> missing_key_data(const nlohmann::json& received_details);
// "Key data missing: invoice number, buyer VAT ID."
std::string missing_key_data_reason(const std::vector<KeyDatum>& missing);

// The document was read from an e-SLOG invoice, bare or attached to a PDF.
bool is_eslog_input(const std::string& recognition_type);

} // namespace korvel::service
