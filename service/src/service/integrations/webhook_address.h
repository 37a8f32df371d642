#pragma once

#include "service/outside_systems.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace korvel::service {

struct WebhookAddressRules {
    // Plain http:// to an address written as loopback (127.0.0.1, [::1], localhost): for the
    // local profile's tests only, off unless the service is started with it.
    bool loopback_http = false;
    // A hosts file that replaces the system's resolver for webhook names, so tests choose what a
    // name resolves to (and no name lookup leaves the machine).
    std::optional<std::filesystem::path> hosts_file;
};

// Why an address may not be called, in words for the tenant administrator.
struct AddressRefusal {
    std::string message;
};

// Where a webhook may point: the host is resolved and every address it resolves to must be one
// the public internet reaches. The delivery connects to the address this check chose, so a name
// that resolves elsewhere a moment later cannot turn the call inward.
class WebhookAddresses {
public:
    explicit WebhookAddresses(WebhookAddressRules rules) : rules_(std::move(rules)) {}

    std::variant<WebhookTarget, AddressRefusal> check(const std::string& url) const;

private:
    WebhookAddressRules rules_;
};

} // namespace korvel::service
