/*
 * Handles tenant administrators' requests about their webhooks: creating, changing, switching on
 * and off, removing, and listing them and their invocations. URLs are checked through
 * WebhookAddresses before the write transaction opens. Each change then loads the webhook with
 * own, which hides other tenants' webhooks, and applies only the fields the request carries. A
 * manual retry is checked here and handed to WebhookDelivery.
 */
#include "service/integrations/webhook_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "service/organisation/user_service.h"

#include <algorithm>
#include <set>

namespace korvel::service {

using store::Connection;
using store::Webhook;
namespace webhooks = store::webhook_store;

namespace {
// Keeps the first six characters and stars the rest. A "whsec_" secret therefore shows its prefix
// followed by one star per random character.
std::string masked(const std::string& secret) {
    const std::size_t shown = std::min<std::size_t>(6, secret.size());
    return secret.substr(0, shown) + std::string(secret.size() - shown, '*');
}
} // namespace

// Resolves the host, so it runs before the write transaction, never inside it.
void WebhookService::check_url(const WebhookInput& in) const {
    // An update without a URL keeps the stored one and needs no check.
    if (!in.url) {
        return;
    }
    const auto checked = addresses_.check(*in.url);
    if (const auto* refusal = std::get_if<AddressRefusal>(&checked)) {
        throw validation_error("url", refusal->message);
    }
}

Webhook WebhookService::own(Connection& c, const Caller& caller, const std::string& id) const {
    auto webhook = webhooks::find(c, id);
    // Another tenant's webhook is answered as missing, exactly like one that does not exist.
    if (!webhook || webhook->tenant_id != caller.tenant_id) {
        throw not_found("Webhook");
    }
    return *webhook;
}

void WebhookService::apply(Connection& c, Webhook& webhook, const WebhookInput& in) const {
    if (in.url) {
        webhook.url = *in.url;
    }
    if (in.event_names) {
        const auto& known = webhook_event_names();
        // Duplicates collapse and names are stored sorted. Example: ["invoice.created",
        // "invoice.created"] is stored as one name; an unknown name fails first, and an empty list
        // fails after the loop.
        const std::set<std::string> unique(in.event_names->begin(), in.event_names->end());
        for (const auto& name : unique) {
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                throw validation_error("event_names", "Unknown event: " + name);
            }
        }
        if (unique.empty()) {
            throw validation_error("event_names", "At least one event is needed.");
        }
        webhook.event_names.assign(unique.begin(), unique.end());
    }
    if (in.business_unit_ids) {
        webhook.business_unit_ids =
            UserService::checked_units(c, webhook.tenant_id, *in.business_unit_ids);
    }
}

Listing<Webhook> WebhookService::list(const Caller& caller,
                                      const std::optional<store::Page>& page) const {
    require_role(caller, Role::tenant_admin);
    return listing(
        context_.db.read([&](Connection& c) { return webhooks::list(c, caller.tenant_id, page); }),
        page, [](const Webhook& w) { return w.aggregate_id; });
}

Webhook WebhookService::get(const Caller& caller, const std::string& id) const {
    require_role(caller, Role::tenant_admin);
    return context_.db.read([&](Connection& c) {
        auto webhook = webhooks::find(c, id);
        // Operators open links to any tenant's webhooks; the answer names the tenant.
        if (!webhook || (webhook->tenant_id != caller.tenant_id && !caller.is_admin())) {
            throw not_found("Webhook");
        }
        return *webhook;
    });
}

CreatedWebhook WebhookService::create(const Caller& caller, const WebhookInput& in) {
    require_role(caller, Role::tenant_admin);
    if (!in.url) {
        throw validation_error("url", "Field 'url' is required.");
    }
    // Required here even though the event names may be left out and default to all of them.
    if (!in.business_unit_ids) {
        throw validation_error("business_unit_ids",
                               "At least one business unit (or \"*\") is needed.");
    }
    CreatedWebhook created;
    // The plain secret leaves only in the returned value; the record keeps it sealed, plus the
    // masked text.
    created.secret = "whsec_" + crypto::random_token(32);
    Webhook& webhook = created.record;
    webhook.aggregate_id = crypto::uuid4();
    webhook.tenant_id = caller.tenant_id;
    webhook.event_names = webhook_event_names(); // every event unless the request chooses
    webhook.sealed_secret = context_.secrets.seal(created.secret);
    webhook.secret_display = masked(created.secret);
    webhook.created_at = webhook.updated_at = clock::iso8601(clock::now_ms());
    check_url(in);
    context_.db.write([&](Connection& c) {
        // apply can throw a validation error here, before insert is reached.
        apply(c, webhook, in);
        webhooks::insert(c, webhook);
    });
    return created;
}

Webhook WebhookService::update(const Caller& caller, const std::string& id,
                               const WebhookInput& in) {
    require_role(caller, Role::tenant_admin);
    check_url(in);
    return context_.db.write([&](Connection& c) {
        Webhook webhook = own(c, caller, id);
        apply(c, webhook, in);
        webhook.updated_at = clock::iso8601(clock::now_ms());
        webhooks::update(c, webhook);
        return webhook;
    });
}

void WebhookService::set_active(const Caller& caller, const std::string& id, bool active) {
    require_role(caller, Role::tenant_admin);
    context_.db.write([&](Connection& c) {
        Webhook webhook = own(c, caller, id);
        // Switching off does not touch pending invocations; deliver lapses each one when it next
        // picks it up.
        webhook.active = active;
        webhook.updated_at = clock::iso8601(clock::now_ms());
        webhooks::update(c, webhook);
    });
}

void WebhookService::remove(const Caller& caller, const std::string& id) {
    require_role(caller, Role::tenant_admin);
    context_.db.write([&](Connection& c) {
        own(c, caller, id);
        webhooks::remove(c, id);
    });
}

Listing<store::WebhookInvocation>
WebhookService::invocations(const Caller& caller, const std::string& webhook_id, bool ascending,
                            const std::optional<store::Page>& page) const {
    require_role(caller, Role::tenant_admin);
    return listing(context_.db.read([&](Connection& c) {
        // Throws not_found unless the webhook belongs to the caller's tenant.
        own(c, caller, webhook_id);
        return webhooks::invocations(c, webhook_id, ascending, page);
    }),
                   page, [](const store::WebhookInvocation& i) { return i.aggregate_id; });
}

void WebhookService::retry(const Caller& caller, const std::string& invocation_id) {
    require_role(caller, Role::tenant_admin);
    context_.db.read([&](Connection& c) {
        const auto invocation = webhooks::find_invocation(c, invocation_id);
        if (!invocation || invocation->tenant_id != caller.tenant_id) {
            throw not_found("Webhook invocation");
        }
        if (invocation->successful) {
            throw ApiError(409, "INVOCATION_SUCCEEDED", "A successful invocation is not repeated.");
        }
        // own also refuses the call when the invocation's webhook has been deleted meanwhile.
        if (!own(c, caller, invocation->webhook_id).active) {
            throw ApiError(409, "WEBHOOK_INACTIVE", "The webhook is not active.");
        }
    });
    // Runs after the read transaction closes, so the checks above and the write in attempt_now
    // happen in separate transactions.
    delivery_.attempt_now(invocation_id);
}

} // namespace korvel::service
