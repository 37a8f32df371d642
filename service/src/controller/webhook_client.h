#pragma once

#include "service/outside_systems.h"

#include <chrono>
#include <cstddef>

namespace korvel::controller {

// Webhook calls over real HTTP(S): certificates checked, no redirects followed, bounded in time
// and in how much of the receiver's answer is read.
class WebhookClient : public service::WebhookTransport {
public:
    struct Limits {
        std::chrono::seconds connect{5};
        std::chrono::seconds transfer{10};
        std::size_t answer_bytes = 64 * 1024;
    };

    WebhookClient() = default;
    explicit WebhookClient(Limits limits) : limits_(limits) {}

    service::WebhookAnswer post(const std::string& url,
                                const std::vector<std::pair<std::string, std::string>>& headers,
                                const std::string& body) override;

private:
    Limits limits_;
};

} // namespace korvel::controller
