#include "service/invoices/engine_extraction.h"

#include "pool.h"
#include "result_json.h"

#include <stdexcept>

namespace korvel::service {

namespace {

ExtractedDocument document_of(const extraction::ExtractionResult& result,
                              const std::string& document_type_name, int first_page,
                              int page_count) {
    const nlohmann::json record = extraction::record_json(result, document_type_name);
    ExtractedDocument document;
    document.first_page = first_page;
    document.last_page = first_page + std::max(1, page_count) - 1;
    document.recognition_type = record.value("recognition_type", "");
    document.received_details = record.value("received_details", nlohmann::json::object());
    document.text_blocks = record.value("text_blocks", nlohmann::json::array());
    document.notes = record.value("notes", std::vector<std::string>{});
    return document;
}

} // namespace

EngineExtraction::EngineExtraction(const std::string& worker_binary, int workers,
                                   const std::string& ocr_languages) {
    extraction::PoolOptions options;
    options.worker_binary = worker_binary;
    options.workers = workers;
    options.options.ocr_languages = ocr_languages;
    pool_ = std::make_unique<extraction::ExtractionPool>(options);
}

EngineExtraction::~EngineExtraction() = default;

std::vector<ExtractedDocument> EngineExtraction::extract(std::string_view document,
                                                         std::string_view file_name, bool batch,
                                                         const std::string& document_type_name) {
    if (batch) {
        auto outcome = pool_->extract_batch(document, file_name);
        if (!outcome) {
            throw std::runtime_error(outcome.failure->reason);
        }
        std::vector<ExtractedDocument> parts;
        for (const auto& part : *outcome.value) {
            parts.push_back(
                document_of(part.result, document_type_name, part.first_page, part.page_count));
        }
        return parts;
    }
    auto outcome = pool_->extract(document, file_name);
    if (!outcome) {
        throw std::runtime_error(outcome.failure->reason);
    }
    return {document_of(*outcome.value, document_type_name, 0, outcome.value->page_count)};
}

} // namespace korvel::service
