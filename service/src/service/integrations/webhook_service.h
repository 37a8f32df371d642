#pragma once

#include "service/context.h"
#include "service/identity/access.h"
#include "service/integrations/webhook_delivery.h"
#include "service/listing.h"
#include "store/webhook_store.h"

#include <optional>
#include <string>
#include <vector>

namespace korvel::service {

// The members of a webhook a request may set; absent members stay as they are.
struct WebhookInput {
    std::optional<std::string> url;
    std::optional<std::vector<std::string>> event_names;
    std::optional<std::vector<std::string>> business_unit_ids;
};

// A webhook as created, with the signing secret that is shown this once.
struct CreatedWebhook {
    store::Webhook record;
    std::string secret;
};

class WebhookService {
public:
    WebhookService(Context& context, WebhookDelivery& delivery, const WebhookAddresses& addresses)
        : context_(context), delivery_(delivery), addresses_(addresses) {}

    Listing<store::Webhook> list(const Caller& caller,
                                 const std::optional<store::Page>& page) const;
    store::Webhook get(const Caller& caller, const std::string& id) const;
    CreatedWebhook create(const Caller& caller, const WebhookInput& input);
    store::Webhook update(const Caller& caller, const std::string& id, const WebhookInput& input);
    void set_active(const Caller& caller, const std::string& id, bool active);
    void remove(const Caller& caller, const std::string& id);

    Listing<store::WebhookInvocation> invocations(const Caller& caller,
                                                  const std::string& webhook_id, bool ascending,
                                                  const std::optional<store::Page>& page) const;
    // Queues one more attempt of a failed invocation and returns at once: a request thread never
    // waits for a receiver. The invocation shows the attempt's outcome once it was made.
    void retry(const Caller& caller, const std::string& invocation_id);

private:
    store::Webhook own(store::Connection& c, const Caller& caller, const std::string& id) const;
    void check_url(const WebhookInput& input) const;
    void apply(store::Connection& c, store::Webhook& webhook, const WebhookInput& input) const;

    Context& context_;
    WebhookDelivery& delivery_;
    const WebhookAddresses& addresses_;
};

} // namespace korvel::service
