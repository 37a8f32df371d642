/*
 * Keeps at most the last 5000 recorded entries under one mutex, dropping the oldest first, and
 * hands out a copy of them as a JSON array.
 */
#include "app/services.h"

namespace korvel::app {

namespace {
constexpr std::size_t kept_entries = 5000;
}

void RequestRecorder::record(nlohmann::json entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    // Each call adds one entry, so a single pop keeps the deque at its limit.
    if (entries_.size() > kept_entries) {
        entries_.pop_front();
    }
}

nlohmann::json RequestRecorder::entries() const {
    std::lock_guard lock(mutex_);
    return nlohmann::json(entries_);
}

void RequestRecorder::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace korvel::app
