/*
 * Runs queued invoice ids through a fixed pool of worker threads. The constructor starts the
 * workers, and each one loops in run(). It waits on the condition variable for an id or for
 * shutdown, pops the id and counts it as running, calls the work function outside the lock, then
 * stops counting it. push() skips an id that is already waiting. Every change to waiting_ or
 * running_ is announced on the same condition variable, so wait_idle() wakes once both are empty.
 */
#include "service/invoices/processing_queue.h"

#include "core/log.h"

#include <algorithm>

namespace korvel::service {

ProcessingQueue::ProcessingQueue(int workers, std::function<void(const std::string&)> work)
    : work_(std::move(work)) {
    // std::max means a zero or negative count still starts one worker.
    for (int i = 0; i < std::max(1, workers); ++i) {
        workers_.emplace_back([this] { run(); });
    }
}

ProcessingQueue::~ProcessingQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void ProcessingQueue::push(const std::string& id) {
    {
        std::lock_guard lock(mutex_);
        if (std::find(waiting_.begin(), waiting_.end(), id) != waiting_.end()) {
            return;
        }
        waiting_.push_back(id);
    }
    changed_.notify_all();
}

void ProcessingQueue::wait_idle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.empty() && running_ == 0; });
}

void ProcessingQueue::run() {
    for (;;) {
        std::string id;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            // Work left in the queue at shutdown stays in the database and resumes at the next
            // start.
            if (stopping_) {
                return;
            }
            id = std::move(waiting_.front());
            waiting_.pop_front();
            ++running_;
        }
        try {
            work_(id);
        } catch (const std::exception& e) {
            log::error("Processing failed", {{"invoice_id", id}, {"error", e.what()}});
        }
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        changed_.notify_all();
    }
}

} // namespace korvel::service
