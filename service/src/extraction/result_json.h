#pragma once

#include "result.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace korvel::extraction {

// The canonical result, losslessly, as the worker sends it to the service.
nlohmann::json to_json(const ExtractionResult& result);
ExtractionResult result_from_json(const nlohmann::json& json);
nlohmann::json to_json(const Failure& failure);
Failure failure_from_json(const nlohmann::json& json);

// The result in the service's record format for a document type: `received_details`
// (`fields`, `vat_rates`, `line_items`) named as that type's review layout names them,
// `text_blocks` (page numbers 1-based), `recognition_type` and the reading's `notes`.
nlohmann::json record_json(const ExtractionResult& result, std::string_view document_type_name);

} // namespace korvel::extraction
