#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace korvel::documents {

// The PDF page of an invoice received as an e-SLOG XML, written from the fields read from it
// (`received_details` with the generic field names). Such a document has no page of its own,
// yet the review shows one and a folder export writes one beside the XML.
std::string electronic_invoice_page(const nlohmann::json& received_details);

// The page of an electronic invoice whose data could not be read: its XML as text, so that the
// document can still be looked at (and its extraction tried again) rather than show nothing.
std::string unread_electronic_invoice_page(std::string_view xml, const std::string& file_name);

} // namespace korvel::documents
