/*
 * Runs the work on a thread of its own at once and then once per interval. The destructor sets the
 * stop flag under the mutex and wakes the wait, so shutdown does not sit out the rest of an
 * interval.
 */
#include "service/periodic.h"

#include "core/log.h"

namespace korvel::service {

Periodic::Periodic(std::string name, std::chrono::milliseconds interval, std::function<void()> work)
    : name_(std::move(name)), interval_(interval), work_(std::move(work)) {
    thread_ = std::thread([this] { run(); });
}

Periodic::~Periodic() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Periodic::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Unlocked while the work runs, so the destructor is not blocked by a long round.
        lock.unlock();
        try {
            work_();
        } catch (const std::exception& error) {
            log::error("Periodic work failed", {{"work", name_}, {"error", error.what()}});
        }
        lock.lock();
        wake_.wait_for(lock, interval_, [this] { return stopping_; });
    }
}

} // namespace korvel::service
