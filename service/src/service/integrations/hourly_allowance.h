#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace korvel::service {

// How many of something each key may have in any hour, for limits on what a stranger can make
// the service do. Kept in memory: a restart gives every key its full allowance again, which a
// limit against floods can afford. Safe to call from several threads.
class HourlyAllowance {
public:
    explicit HourlyAllowance(std::size_t per_hour) : per_hour_(per_hour) {}

    // Whether `key` may have one more at `now_ms`; when it may, that one is counted.
    bool take(const std::string& key, std::int64_t now_ms);

private:
    std::mutex mutex_;
    std::size_t per_hour_;
    std::map<std::string, std::deque<std::int64_t>> taken_; // per key, oldest first
};

} // namespace korvel::service
