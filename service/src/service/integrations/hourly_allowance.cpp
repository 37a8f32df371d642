#include "service/integrations/hourly_allowance.h"

#include <iterator>

namespace korvel::service {

namespace {

constexpr std::int64_t kHourMs = 60 * 60 * 1000;

void forget_before(std::deque<std::int64_t>& times, std::int64_t since) {
    while (!times.empty() && times.front() <= since) {
        times.pop_front();
    }
}

} // namespace

bool HourlyAllowance::take(const std::string& key, std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    const std::int64_t since = now_ms - kHourMs;
    // Keys that had nothing in the last hour go, so many senders cannot grow the map for good.
    for (auto it = taken_.begin(); it != taken_.end();) {
        forget_before(it->second, since);
        it = it->second.empty() ? taken_.erase(it) : std::next(it);
    }
    auto& times = taken_[key];
    if (times.size() >= per_hour_) {
        return false;
    }
    times.push_back(now_ms);
    return true;
}

} // namespace korvel::service
