#include "core/clock.h"
#include "core/log.h"
#include "standins/outbox.h"

namespace korvel::standins {

void Outbox::send(const std::string& to, const std::string& kind, const std::string& secret) {
    log::info("Mail sent", {{"to", to}, {"kind", kind}, {"code", secret}});
    std::lock_guard lock(mutex_);
    messages_.push_back({{"to", to},
                         {"kind", kind},
                         {"code", secret},
                         {"sent_at", clock::iso8601(clock::now_ms())}});
}

nlohmann::json Outbox::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

} // namespace korvel::standins
