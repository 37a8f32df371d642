/*
 * Reads the wall clock as milliseconds since the Unix epoch and renders such values as UTC ISO
 * 8601 text with a millisecond fraction.
 */
#include "core/clock.h"

#include <chrono>
#include <ctime>

namespace korvel::clock {

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso8601(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    const auto length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    // The fraction is written after the seconds that strftime produced. For example, ms = 5123
    // gives 5 whole seconds and the suffix ".123Z".
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(ms % 1000));
    return text;
}

} // namespace korvel::clock
