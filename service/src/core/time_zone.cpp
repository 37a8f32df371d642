/*
 * Wraps an ICU Gregorian calendar set to a named zone and converts between local calendar days and
 * epoch milliseconds through it. The constructor validates the name and hands the zone to the
 * calendar. start_of clears the calendar's fields and day_of sets its time outright, so the two
 * can be called in any order.
 */
#include "core/time_zone.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <stdexcept>

namespace korvel {
namespace {

// Turns any ICU failure status into a std::runtime_error that names the ICU error.
void check(UErrorCode status) {
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU calendar: ") + u_errorName(status));
    }
}

} // namespace

TimeZone::TimeZone(const std::string& name) {
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    // ICU answers an unknown name with the "Etc/Unknown" zone instead of failing.
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        throw std::invalid_argument("Unknown time zone " + name);
    }
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, so release() hands ownership over and the unique_ptr no longer
    // frees it.
    calendar_ = std::make_unique<icu::GregorianCalendar>(zone.release(), status);
    check(status);
}

TimeZone::~TimeZone() = default;
TimeZone::TimeZone(TimeZone&&) noexcept = default;

std::int64_t TimeZone::start_of(std::chrono::year_month_day day) {
    // clear() drops the fields left by an earlier call, so only the date set below, at midnight,
    // counts.
    calendar_->clear();
    // ICU months count from 0: March, month 3, is set as 2.
    calendar_->set(static_cast<int>(day.year()), static_cast<int>(unsigned(day.month())) - 1,
                   static_cast<int>(unsigned(day.day())), 0, 0, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate instant = calendar_->getTime(status);
    check(status);
    return static_cast<std::int64_t>(instant);
}

std::chrono::year_month_day TimeZone::day_of(std::int64_t ms) {
    // An ICU call does nothing once status holds a failure, so one check after the three reads
    // covers all of them; the month comes back counting from 0 and gets 1 added.
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(static_cast<UDate>(ms), status);
    const int year = calendar_->get(UCAL_YEAR, status);
    const int month = calendar_->get(UCAL_MONTH, status) + 1;
    const int date = calendar_->get(UCAL_DATE, status);
    check(status);
    return std::chrono::year_month_day{std::chrono::year{year},
                                       std::chrono::month{static_cast<unsigned>(month)},
                                       std::chrono::day{static_cast<unsigned>(date)}};
}

} // namespace korvel
