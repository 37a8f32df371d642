/*
 * Implements Extraction over two pools of worker processes built from the same options. pool_
 * handles extraction, viewable PDFs, invoice pages and cutting. quick_, with a shorter time limit,
 * inspects files and merges PDFs. Each method except extract turns a worker failure into a
 * documents::DocumentError through value_of. extract instead throws std::runtime_error carrying
 * the worker's reason.
 */
#include "service/invoices/engine_extraction.h"

#include "documents/document_error.h"
#include "pool.h"

#include <stdexcept>

namespace korvel::service {

namespace {

// The value of a worker's outcome, or its failure as the documents module's refusal.
template <class T> T value_of(extraction::Outcome<T> outcome) {
    if (outcome) {
        return std::move(*outcome.value);
    }
    using Kind = documents::DocumentError::Kind;
    const auto& failure = *outcome.failure;
    // Refusals for type, size, corruption and encryption keep the worker's reason unchanged.
    switch (failure.kind) {
    case extraction::FailureKind::Unsupported:
        throw documents::DocumentError(Kind::UnsupportedType, failure.reason);
    case extraction::FailureKind::TooLarge:
        throw documents::DocumentError(Kind::TooLarge, failure.reason);
    case extraction::FailureKind::Corrupt:
    case extraction::FailureKind::Encrypted:
        throw documents::DocumentError(Kind::Unreadable, failure.reason);
    case extraction::FailureKind::TimeLimit:
    case extraction::FailureKind::MemoryLimit:
    case extraction::FailureKind::Crashed:
        break;
    }
    // Reached for time limits, memory limits, crashes and any kind not listed, all reported as
    // Unreadable with this prefix added.
    throw documents::DocumentError(Kind::Unreadable, "The file cannot be read: " + failure.reason);
}

constexpr std::chrono::seconds kQuickTimeLimit{10};

} // namespace

EngineExtraction::EngineExtraction(const std::string& worker_binary, int workers,
                                   const std::string& ocr_languages) {
    extraction::PoolOptions options;
    options.worker_binary = worker_binary;
    options.workers = workers;
    options.options.ocr_languages = ocr_languages;
    pool_ = std::make_unique<extraction::ExtractionPool>(options);
    // time_limit is set only after pool_ is built, so pool_ keeps the default limit and quick_
    // gets kQuickTimeLimit.
    options.time_limit = kQuickTimeLimit;
    quick_ = std::make_unique<extraction::ExtractionPool>(options);
}

EngineExtraction::~EngineExtraction() = default;

std::vector<extraction::DocumentPart>
EngineExtraction::extract(std::string_view document, std::string_view file_name, bool batch) {
    // A batch returns the worker's parts as they come. A single submission is wrapped as one part
    // that starts at page 0 and spans its page_count.
    if (batch) {
        auto outcome = pool_->extract_batch(document, file_name);
        if (!outcome) {
            throw std::runtime_error(outcome.failure->reason);
        }
        return std::move(*outcome.value);
    }
    auto outcome = pool_->extract(document, file_name);
    if (!outcome) {
        throw std::runtime_error(outcome.failure->reason);
    }
    const int pages = outcome.value->page_count;
    return {extraction::DocumentPart{0, pages, std::move(*outcome.value)}};
}

documents::FileType EngineExtraction::inspect(std::string_view file) {
    return value_of(quick_->inspect(file));
}

std::string EngineExtraction::viewable_pdf(std::string_view image) {
    return value_of(pool_->viewable_pdf(image));
}

std::string EngineExtraction::invoice_page(const nlohmann::json& received_details) {
    return value_of(pool_->invoice_page(received_details));
}

std::string EngineExtraction::unread_invoice_page(std::string_view xml,
                                                  const std::string& file_name) {
    return value_of(pool_->unread_invoice_page(xml, file_name));
}

std::vector<std::string> EngineExtraction::cut_pdf(std::string_view pdf,
                                                   const std::vector<std::pair<int, int>>& ranges) {
    std::vector<extraction::ExtractionPool::PageRange> pages;
    for (const auto& [first, last] : ranges) {
        pages.push_back({first, last});
    }
    return value_of(pool_->cut_pdf(pdf, pages));
}

std::string EngineExtraction::merge_pdfs(const std::vector<std::string>& pdfs) {
    return value_of(quick_->merge_pdfs(pdfs));
}

} // namespace korvel::service
