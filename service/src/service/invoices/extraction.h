#pragma once

#include "documents/file_type.h"
#include "result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace korvel::service {

// What the received-invoice road needs from an extraction engine, and every other piece of work
// that decodes a received file: it runs behind the same wall, never in the service's process.
class Extraction {
public:
    virtual ~Extraction() = default;
    // `document` is the file as received (a PDF, an image or an XML e-invoice); each document
    // found in it comes with its pages and its canonical result, which record_json names for
    // any document type. A batch may give several documents, a single submission gives one.
    // Throws std::runtime_error with the reason when nothing can be extracted.
    virtual std::vector<extraction::DocumentPart>
    extract(std::string_view document, std::string_view file_name, bool batch) = 0;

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
