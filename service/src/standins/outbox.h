#pragma once

#include "service/outside_systems.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace korvel::standins {

// Mail the service would send. The local service has no mail server: each message goes to the
// service log (the developer's inbox) and, for the tests, stays here.
class Outbox : public service::Mailer {
public:
    void send(const std::string& to, const std::string& kind, const std::string& secret) override;
    nlohmann::json messages() const;

private:
    mutable std::mutex mutex_;
    nlohmann::json messages_ = nlohmann::json::array();
};

} // namespace korvel::standins
