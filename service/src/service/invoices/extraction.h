#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace korvel::service {

// One document found in a submitted file.
struct ExtractedDocument {
    int first_page = 0; // pages of the submitted file it covers, 0-based and inclusive
    int last_page = 0;
    std::string recognition_type;    // "text", "ocr", "eslog", ...
    nlohmann::json received_details; // {fields, vat_rates, line_items}
    nlohmann::json text_blocks;
    // What the reading noticed (an attachment it could not read, a page that disagrees with its
    // XML), kept in the document's events.
    std::vector<std::string> notes;
};

// What the received-invoice road needs from an extraction engine.
class Extraction {
public:
    virtual ~Extraction() = default;
    // `document` is the file as received (a PDF, an image or an XML e-invoice); the result names
    // its fields as the review layout of `document_type_name` does. A batch may give several
    // documents, a single submission gives one. Throws std::runtime_error with the reason when
    // nothing can be extracted.
    virtual std::vector<ExtractedDocument> extract(std::string_view document,
                                                   std::string_view file_name, bool batch,
                                                   const std::string& document_type_name) = 0;
};

} // namespace korvel::service
