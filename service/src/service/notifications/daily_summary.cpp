/*
 * Mails each opted-in tenant a plain-text count per unit for its previous local day, once the
 * tenant's local clock passes send_after_hour_. A read pass picks the active tenants that have
 * addresses and whose last sent day is earlier than yesterday. Each tenant then gets a write of
 * its own that claims the day and reads its counts, and mail goes out only after that commit. A
 * failure for one address is logged and the other addresses are still tried.
 */
#include "service/notifications/daily_summary.h"

#include "core/clock.h"
#include "core/log.h"
#include "service/organisation/analytics_service.h"
#include "store/summary_store.h"
#include "store/tenant_store.h"

#include <chrono>
#include <vector>

namespace korvel::service {

namespace {

using namespace std::chrono;
using nlohmann::json;
namespace summaries = store::summary_store;

// One tenant's pending day, bounded in milliseconds from the start of yesterday to the start of
// today in the tenant's zone.
struct Due {
    store::Tenant tenant;
    std::string day; // YYYY-MM-DD
    std::int64_t from_ms;
    std::int64_t to_ms;
};

std::string summary_text(const std::string& tenant_name, const std::string& day,
                         const std::vector<summaries::UnitDay>& units) {
    // Lines end in CRLF. A unit with an empty name is shown as a deleted unit.
    std::string text = "Daily summary of " + tenant_name + " for " + day + "\r\n\r\n";
    if (units.empty()) {
        return text + "No documents were received or processed on this day.\r\n";
    }
    for (const auto& unit : units) {
        text += (unit.name.empty() ? "Deleted business unit" : unit.name) + ": " +
                std::to_string(unit.received) + " received, " + std::to_string(unit.confirmed) +
                " confirmed, " + std::to_string(unit.exported) + " exported, " +
                std::to_string(unit.rejected) + " rejected, " +
                std::to_string(unit.failed_extraction) + " failed extraction\r\n";
    }
    return text;
}

} // namespace

int DailySummary::send_due(std::int64_t now_ms) {
    // Which tenants are due and for which day, read first; each is then claimed in a write of its
    // own, so that two rounds never send the same day.
    const auto due = context_.db.read([&](store::Connection& c) {
        std::vector<Due> found;
        for (auto& tenant : store::tenant_store::list(c, std::nullopt)) {
            const auto& settings = tenant.notification_configuration;
            if (!tenant.active || !settings.is_object() ||
                !settings.value("send_daily_summary", false) ||
                settings.value("notification_emails", json::array()).empty()) {
                continue;
            }
            TimeZone zone = zone_of(c, tenant.aggregate_id);
            const year_month_day today = zone.day_of(now_ms);
            const std::int64_t today_starts = zone.start_of(today);
            // With send_after_hour_ 6 and today starting at T, the tenant is skipped until now_ms
            // reaches T + 21,600,000.
            if (now_ms < today_starts + send_after_hour_ * 3'600'000LL) {
                continue;
            }
            // Subtracting through sys_days crosses month and year ends, so 1 March gives the last
            // day of February.
            const year_month_day yesterday{sys_days(today) - days(1)};
            const std::string day = text_of(yesterday);
            const auto last = summaries::last_day(c, tenant.aggregate_id);
            // Days compare as text. The YYYY-MM-DD form orders the same way the dates do.
            if (last && *last >= day) {
                continue;
            }
            found.push_back({std::move(tenant), day, zone.start_of(yesterday), today_starts});
        }
        return found;
    });

    int sent = 0;
    for (const auto& d : due) {
        const auto units = context_.db.write([&](store::Connection& c) {
            // Checked again inside the write, because another round may have claimed this day
            // after the read pass.
            const auto last = summaries::last_day(c, d.tenant.aggregate_id);
            if (last && *last >= d.day) {
                return std::optional<std::vector<summaries::UnitDay>>();
            }
            // The claim is stamped with the current clock, not the now_ms passed in.
            summaries::set_last_day(c, d.tenant.aggregate_id, d.day,
                                    clock::iso8601(clock::now_ms()));
            return std::optional(summaries::unit_days(
                c, d.tenant.aggregate_id, clock::iso8601(d.from_ms), clock::iso8601(d.to_ms)));
        });
        if (!units) {
            continue;
        }
        // Claimed before sending: a stop in between loses this day's mail rather than sending
        // it twice.
        const std::string text = summary_text(d.tenant.name, d.day, *units);
        // Entries that are not strings are skipped.
        for (const auto& address : d.tenant.notification_configuration["notification_emails"]) {
            if (!address.is_string()) {
                continue;
            }
            try {
                mail_.send(address.get<std::string>(), "daily_summary", text);
            } catch (const std::exception& error) {
                log::error("Daily summary not sent", {{"to", address}, {"error", error.what()}});
            }
        }
        // Counted for every claimed day, even when every address failed.
        ++sent;
    }
    return sent;
}

} // namespace korvel::service
