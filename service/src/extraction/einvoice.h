#pragma once

#include "result.h"

#include <optional>
#include <string_view>

namespace korvel::extraction {

enum class EinvoiceFormat { Eslog, Cii, Ubl };

// Whether the bytes are an XML invoice this engine reads, and which.
std::optional<EinvoiceFormat> einvoice_format(std::string_view bytes);

// Reads an electronic invoice exactly: every value confidence 1, every box -1 (the caller may
// locate them on a page). recognition_type is left for the caller. Nullopt when the XML is
// malformed or carries no invoice number.
std::optional<ExtractionResult> read_einvoice(std::string_view bytes);

} // namespace korvel::extraction
