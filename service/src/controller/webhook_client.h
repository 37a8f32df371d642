#pragma once

#include "service/outside_systems.h"

#include <chrono>
#include <cstddef>

namespace korvel::controller {

// Webhook calls over real HTTP(S) through libcurl: certificates checked, no redirects or proxies,
// connected only to the address the target was checked for, one deadline for the whole call and
// caps on the answer's headers and body (the HTTP library of the server side bounds neither).
class WebhookClient : public service::WebhookTransport {
public:
    struct Limits {
        std::chrono::milliseconds connect{5000};
        // Connect, send and the whole answer.
        std::chrono::milliseconds deadline{10000};
        std::size_t header_bytes = 16 * 1024;
        std::size_t header_lines = 100;
        std::size_t answer_bytes = 64 * 1024;
    };

    WebhookClient();
    explicit WebhookClient(Limits limits);

    service::WebhookAnswer post(const service::WebhookTarget& target,
                                const std::vector<std::pair<std::string, std::string>>& headers,
                                const std::string& body) override;

private:
    Limits limits_;
};

} // namespace korvel::controller
