#pragma once

#include "service/invoices/extraction.h"

#include <memory>

namespace korvel::extraction {
class ExtractionPool;
}

namespace korvel::service {

// The extraction engine behind its pools of worker processes: a document that crashes, hangs or
// eats memory ends its own extraction (or check, drawing, cutting, merging), not the service.
class EngineExtraction : public Extraction {
public:
    // `ocr_languages`: Tesseract languages joined by "+", the most likely first.
    EngineExtraction(const std::string& worker_binary, int workers,
                     const std::string& ocr_languages);
    ~EngineExtraction() override;

    std::vector<extraction::DocumentPart> extract(std::string_view document,
                                                  std::string_view file_name, bool batch) override;
    documents::FileType inspect(std::string_view file) override;
    std::string viewable_pdf(std::string_view image) override;
    std::string invoice_page(const nlohmann::json& received_details) override;
    std::string unread_invoice_page(std::string_view xml, const std::string& file_name) override;
    std::vector<std::string> cut_pdf(std::string_view pdf,
                                     const std::vector<std::pair<int, int>>& ranges) override;
    std::string merge_pdfs(const std::vector<std::string>& pdfs) override;

private:
    std::unique_ptr<extraction::ExtractionPool> pool_;
    // Checks at submission and merging at confirm keep a request waiting, so they have workers
    // of their own with a shorter time limit: an extraction may hold a worker for a minute.
    std::unique_ptr<extraction::ExtractionPool> quick_;
};

} // namespace korvel::service
