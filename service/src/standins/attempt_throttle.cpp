/*
 * Keeps one in-memory Entry per key, guarded by a mutex. failed counts failures and sets the next
 * allowed time, wait_s reports the seconds left, and succeeded drops the key.
 */
#include "standins/attempt_throttle.h"

#include <algorithm>

namespace korvel::standins {

std::int64_t AttemptThrottle::wait_s(const std::string& key, std::int64_t now) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end() || now - found->second.last_failure > forget_after_s) {
        return 0;
    }
    // A next_attempt already in the past gives 0 rather than a negative wait.
    return std::max<std::int64_t>(0, found->second.next_attempt - now);
}

void AttemptThrottle::failed(const std::string& key, std::int64_t now) {
    std::lock_guard lock(mutex_);
    // Made-up account names must not grow the table without bound.
    if (entries_.size() > 100000) {
        // Only entries whose last failure is older than longest_wait_s are removed, so no dropped
        // key still has a wait running.
        std::erase_if(entries_, [&](const auto& item) {
            return now - item.second.last_failure > longest_wait_s;
        });
    }
    Entry& entry = entries_[key];
    if (now - entry.last_failure > forget_after_s) {
        entry = {};
    }
    ++entry.failures;
    entry.last_failure = now;
    const int over = entry.failures - free_attempts_;
    // With free_attempts 3, the third failure sets a 5 s wait, the fourth 10 s, the fifth 20 s,
    // the sixth 40 s, and from the seventh on 60 s, the cap. Capping the shift at 20 keeps it from
    // overflowing.
    if (over >= 0) {
        entry.next_attempt =
            now + std::min<std::int64_t>(first_wait_s << std::min(over, 20), longest_wait_s);
    }
}

void AttemptThrottle::succeeded(const std::string& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
}

} // namespace korvel::standins
