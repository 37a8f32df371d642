/*
 * Writes one log record per call: it drops records below the shared minimum level, merges the
 * caller's fields with time, level and message, and prints the result as one line on stderr while
 * holding a mutex.
 */
#include "core/log.h"

#include "core/clock.h"
#include "core/json_output.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace korvel::log {

namespace {
std::mutex output_mutex;
std::atomic<int> min_level{static_cast<int>(Level::info)};
} // namespace

void set_min_level(Level level) {
    min_level = static_cast<int>(level);
}

void write(Level level, std::string_view message, const nlohmann::json& fields) {
    if (static_cast<int>(level) < min_level) {
        return;
    }
    // Fields that are not an object are dropped, and a field named time, level or msg is
    // overwritten below.
    nlohmann::json line = fields.is_object() ? fields : nlohmann::json::object();
    line["time"] = clock::iso8601(clock::now_ms());
    line["level"] = static_cast<int>(level);
    line["msg"] = message;
    // Serialising happens before the lock is taken, so the lock covers only the print.
    const std::string text = json_output::text(line);
    std::lock_guard lock(output_mutex);
    std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace korvel::log
