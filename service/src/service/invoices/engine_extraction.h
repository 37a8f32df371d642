#pragma once

#include "service/invoices/extraction.h"

#include <memory>

namespace korvel::extraction {
class ExtractionPool;
}

namespace korvel::service {

// The extraction engine behind its pool of worker processes: a document that crashes, hangs or
// eats memory ends its own extraction, not the service.
class EngineExtraction : public Extraction {
public:
    // `ocr_languages`: Tesseract languages joined by "+", the most likely first.
    EngineExtraction(const std::string& worker_binary, int workers,
                     const std::string& ocr_languages);
    ~EngineExtraction() override;

    std::vector<ExtractedDocument> extract(std::string_view document, std::string_view file_name,
                                           bool batch,
                                           const std::string& document_type_name) override;

private:
    std::unique_ptr<extraction::ExtractionPool> pool_;
};

} // namespace korvel::service
