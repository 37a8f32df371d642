#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace korvel::service {

// The PDF page of an invoice received as an e-SLOG XML, written from the fields read from it
// (`received_details` with the generic field names). Such a document has no page of its own,
// yet the review shows one and a folder export writes one beside the XML.
std::string electronic_invoice_page(const nlohmann::json& received_details);

} // namespace korvel::service
