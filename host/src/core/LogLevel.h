/*
 * Log severities in rising order, so Logger can filter by comparing values.
 */
#pragma once

namespace korvel {

enum class LogLevel { Trace, Debug, Info, Warn, Error };

} // namespace korvel
