#pragma once

// The confirmed details of a received invoice, read once into the record the export writes from.

#include "documents/confirmed_invoice.h"
#include "result.h"

#include <nlohmann/json.hpp>

namespace korvel::service {

// Reads the `details` of a confirmation (fields under any review layout's names, `vat_rates`,
// `line_items`). A value that is not of its field's kind does not stop the reading: it is kept
// as the reason an export of the invoice will give.
documents::ConfirmedInvoice read_confirmed(const nlohmann::json& details, bool is_proforma);

// The value of one field of the details (a confirmation's or an extraction's), under whichever
// review layout's name it stands; empty when it has none.
std::string field_value(const nlohmann::json& details, extraction::FieldKey key);

// The record as it is stored beside the details, and back.
nlohmann::json confirmed_json(const documents::ConfirmedInvoice& invoice);
documents::ConfirmedInvoice confirmed_from_json(const nlohmann::json& stored);

} // namespace korvel::service
