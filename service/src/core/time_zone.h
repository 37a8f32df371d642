#pragma once

#include <unicode/uversion.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// `icu` is an alias of a versioned namespace, so the class is declared through ICU's own macros.
U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace korvel {

// A named IANA time zone, for turning local calendar days into instants and back. GCC 12's
// <chrono> has no time-zone database, so ICU's does the work. One object serves one thread.
class TimeZone {
public:
    // Throws std::invalid_argument when the name is not a known zone.
    explicit TimeZone(const std::string& name);
    ~TimeZone();
    TimeZone(TimeZone&&) noexcept;

    // The first instant of local day `day`, in milliseconds since the epoch. Where a transition
    // skips midnight the day starts at the transition.
    std::int64_t start_of(std::chrono::year_month_day day);
    // The local day of an instant.
    std::chrono::year_month_day day_of(std::int64_t ms);

private:
    // A calendar in the zone, reused for every conversion.
    std::unique_ptr<icu::Calendar> calendar_;
};

} // namespace korvel
