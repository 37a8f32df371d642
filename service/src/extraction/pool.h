#pragma once

#include "engine.h"

#include "document_jobs.h"
#include "documents/file_type.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::extraction {

struct PoolOptions {
    std::string worker_binary; // korvel-extract, started as "korvel-extract --worker"
    int workers = 2;
    std::chrono::milliseconds time_limit{60000};     // per document
    std::size_t memory_limit = std::size_t{1} << 30; // address space of a worker
    Options options;
};

// Long-lived worker processes that extract documents and do every other piece of work that
// decodes a received file, so that a crash, a hang or a memory
// bomb in a document ends that document's extraction and not the caller. A worker that dies
// or passes a limit is replaced; OCR data is loaded once per worker, not per document.
// Safe to call from several threads; a call waits for a free worker.
class ExtractionPool {
public:
    explicit ExtractionPool(PoolOptions options);
    ~ExtractionPool();
    ExtractionPool(const ExtractionPool&) = delete;
    ExtractionPool& operator=(const ExtractionPool&) = delete;

    Outcome<ExtractionResult> extract(std::string_view bytes, std::string_view file_name);
    Outcome<std::vector<DocumentPart>> extract_batch(std::string_view bytes,
                                                     std::string_view file_name);

    // The other work on received files, behind the same wall. A file the documents module
    // refuses fails with its reason: Unsupported, TooLarge, or Corrupt for the rest.
    // What a received file is and its pages, within the limits on pages and pixels.
    Outcome<documents::FileType> inspect(std::string_view bytes);
    // An image (every frame of a TIFF) as a PDF to view.
    Outcome<std::string> viewable_pdf(std::string_view image);
    // The page drawn for an electronic invoice from what was read from it, and the page of one
    // that could not be read.
    Outcome<std::string> invoice_page(const nlohmann::json& received_details);
    Outcome<std::string> unread_invoice_page(std::string_view xml, std::string_view file_name);
    struct PageRange {
        int first; // 0-based, inclusive
        int last;
    };
    // One PDF per range of pages of `pdf`.
    Outcome<std::vector<std::string>> cut_pdf(std::string_view pdf,
                                              const std::vector<PageRange>& ranges);
    Outcome<std::string> merge_pdfs(const std::vector<std::string>& pdfs);

    // Process ids of the running workers (for tests and diagnostics).
    std::vector<int> worker_pids() const;

private:
    struct Worker;
    struct Answer;
    // One request: the job and its arguments, and the file; the answer's JSON and its files.
    Outcome<Answer> call(const nlohmann::json& request, std::string_view bytes);
    Outcome<std::vector<std::string>> files(const nlohmann::json& request, std::string_view bytes);
    Outcome<std::string> file(const nlohmann::json& request, std::string_view bytes);
    Worker& acquire();
    void release(Worker& worker);

    PoolOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

// Jobs a worker does besides its own, by name, taking the place of an own job of that name (a
// test build of the worker uses this to act as a hostile one).
using WorkerJobs =
    std::map<std::string, std::function<JobAnswer(const nlohmann::json&, std::string_view)>>;

// The worker's side: enters its sandbox, then reads requests on stdin and answers on stdout
// until stdin closes.
int run_worker(const WorkerJobs& jobs = {});

} // namespace korvel::extraction
