#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace korvel::service {

// One document found in a submitted file.
struct ExtractedDocument {
    int first_page = 0;  // pages of the submitted file it covers, 0-based and inclusive
    int last_page = 0;
    std::string recognition_type;   // "text", "ocr", "eslog", ...
    nlohmann::json received_details; // {fields, vat_rates, line_items}
    nlohmann::json text_blocks;
};

// What the received-invoice road needs from an extraction engine.
class Extraction {
public:
    virtual ~Extraction() = default;
    // `document` is the file as received (a PDF, an image or an e-SLOG XML). A batch may give
    // several documents, a single submission gives one. Throws std::runtime_error with the
    // reason when nothing can be extracted.
    virtual std::vector<ExtractedDocument> extract(std::string_view document, std::string_view file_name,
                                                   int pages, bool batch) = 0;
};

// Stands in for the engine until it is wired: every field present and not found, one document
// per file, so the road from submission to export runs end to end.
class EmptyExtraction : public Extraction {
public:
    std::vector<ExtractedDocument> extract(std::string_view document, std::string_view file_name,
                                           int pages, bool batch) override;
};

} // namespace korvel::service
