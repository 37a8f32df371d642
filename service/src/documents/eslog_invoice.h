#pragma once

#include "documents/confirmed_invoice.h"

#include <string>

namespace korvel::documents {

// The e-SLOG 2.0 XML of a confirmed invoice received by `unit`, checked against the official
// schema. Throws DocumentError (InvalidData) with the reason when the data cannot make a valid
// document: the first value that could not be read, a missing datum, or the schema's complaint.
std::string write_eslog(const ConfirmedInvoice& invoice, const Party& unit);

} // namespace korvel::documents
