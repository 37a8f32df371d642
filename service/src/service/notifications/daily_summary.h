#pragma once

#include "service/context.h"
#include "service/outside_systems.h"

#include <cstdint>

namespace korvel::service {

// Once a day, for each tenant that asks for it (`send_daily_summary`), a mail to each of its
// notification addresses with what happened to its documents the day before, per business
// unit, in the tenant's time zone. It goes out once the tenant's local time has passed
// `send_after_hour`; the day sent is remembered, so a restart neither repeats nor skips it, and
// after days with the service off only the last day is summarised.
class DailySummary {
public:
    DailySummary(Context& context, Mailer& mail, int send_after_hour)
        : context_(context), mail_(mail), send_after_hour_(send_after_hour) {}

    // Sends the summaries due at `now_ms`; returns how many tenants got theirs.
    int send_due(std::int64_t now_ms);

private:
    Context& context_;
    Mailer& mail_;
    int send_after_hour_;
};

} // namespace korvel::service
