#pragma once

#include "result.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvel::extraction {

struct Attachment;

// Whether the bytes look like XML at all (the first thing after a byte-order mark and blanks
// is "<"); what kind of XML is decided by reading it.
bool looks_like_xml(std::string_view bytes);

// Reads an electronic invoice (CII in every profile, ZUGFeRD 1.0, UBL Invoice and CreditNote,
// e-SLOG 2.0) exactly: every value as the XML holds it, confidence 1, no boxes. Fails as
// Unsupported for XML of any other kind and as Corrupt for XML that cannot be parsed or holds
// no invoice number, so that no empty record ever claims to come from an XML.
Outcome<ExtractionResult> read_einvoice(std::string_view bytes);

// The electronic invoice a PDF carries: the attachments under the names hybrid invoices use
// first, then any other whose root is an electronic invoice. `notes` gets the reason for each
// attachment that looked like one and could not be read.
std::optional<ExtractionResult> read_attached_einvoice(const std::vector<Attachment>& attachments,
                                                       std::vector<std::string>& notes);

// Where the reading of the page gave a header value other than the XML's, one note each.
std::vector<std::string> disagreements(const ExtractionResult& from_xml,
                                       const ExtractionResult& from_page);

} // namespace korvel::extraction
