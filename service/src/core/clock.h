/*
 * Declares the wall-clock helpers: epoch milliseconds, whole seconds derived from them, and UTC
 * text.
 */
#pragma once

#include <cstdint>
#include <string>

namespace korvel::clock {

std::int64_t now_ms();
// Integer division truncates, so 1999 ms gives 1 s.
inline std::int64_t now_s() {
    return now_ms() / 1000;
}
// "2025-03-15T10:20:30.123Z"
std::string iso8601(std::int64_t ms);

} // namespace korvel::clock
