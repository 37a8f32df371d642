#pragma once

#include "documents/file_type.h"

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

// What the received-invoice road needs from an extraction engine, and every other piece of work
// that decodes a received file: it runs behind the same wall, never in the service's process.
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

    // The kind and pages of a received file. Throws documents::DocumentError with the reason
    // when the file is refused (TooLarge beyond the limits on pages and pixels).
    virtual documents::FileType inspect(std::string_view file) = 0;
    // These throw documents::DocumentError with the reason when the work cannot be done.
    // An image as a PDF to view, a page per frame.
    virtual std::string viewable_pdf(std::string_view image) = 0;
    // The page drawn for an electronic invoice from its generic fields, and the page of one whose
    // data could not be read.
    virtual std::string invoice_page(const nlohmann::json& received_details) = 0;
    virtual std::string unread_invoice_page(std::string_view xml, const std::string& file_name) = 0;
    // One PDF per range of pages (0-based, inclusive), and one PDF of several.
    virtual std::vector<std::string> cut_pdf(std::string_view pdf,
                                             const std::vector<std::pair<int, int>>& ranges) = 0;
    virtual std::string merge_pdfs(const std::vector<std::string>& pdfs) = 0;
};

} // namespace korvel::service
