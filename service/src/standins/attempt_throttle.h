#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvel::standins {

// Growing delays after repeated failures of one kind for one account: the first few are free,
// then each further attempt must wait twice as long as the one before, up to a short cap. Nothing
// is ever locked for good, so failing on purpose cannot shut the owner of an account out; it can
// only slow every guesser down.
class AttemptThrottle {
public:
    explicit AttemptThrottle(int free_attempts) : free_attempts_(free_attempts) {}

    // Seconds `key` must still wait before its next attempt; 0 when it may try now.
    std::int64_t wait_s(const std::string& key, std::int64_t now) const;
    void failed(const std::string& key, std::int64_t now);
    void succeeded(const std::string& key);

    static constexpr std::int64_t first_wait_s = 5;
    static constexpr std::int64_t longest_wait_s = 60;
    // A key quiet this long starts afresh.
    static constexpr std::int64_t forget_after_s = 24 * 3600;

private:
    struct Entry {
        int failures = 0;
        std::int64_t last_failure = 0;
        std::int64_t next_attempt = 0;
    };

    const int free_attempts_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace korvel::standins
