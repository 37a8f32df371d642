#pragma once

#include "engine.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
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

// Long-lived worker processes that extract documents, so that a crash, a hang or a memory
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

    // Process ids of the running workers (for tests and diagnostics).
    std::vector<int> worker_pids() const;

private:
    struct Worker;
    Outcome<std::string> call(bool batch, std::string_view bytes, std::string_view file_name);
    Worker& acquire();
    void release(Worker& worker);

    PoolOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

// The worker's side: reads requests on stdin, answers on stdout, until stdin closes.
int run_worker();

} // namespace korvel::extraction
