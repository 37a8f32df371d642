/*
 * Turns stored document events into webhook invocations and calls the receivers on threads of its
 * own. A dispatcher thread wakes every poll interval, or when notified. It records invocations for
 * events past a cursor, then reads the due ones and queues them per tenant. Worker threads take
 * calls in tenant turns under one mutex, deliver each outside it, and record the outcome and next
 * retry time in the store. The destructor stops and joins every thread.
 */
#include "service/integrations/webhook_delivery.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/log.h"

#include <algorithm>
#include <utility>

namespace korvel::service {

using store::Connection;
using store::WebhookInvocation;
namespace webhooks = store::webhook_store;

namespace {
// Document events a receiver hears about, by the name the event history gives them.
const std::vector<std::pair<std::string, std::string>>& event_map() {
    // The order here is the order of webhook_event_names; document events missing from this map
    // raise no webhook.
    static const std::vector<std::pair<std::string, std::string>> map = {
        {"ReceivedInvoiceCreated", "invoice.created"},
        {"ReceivedInvoiceWaitingReview", "invoice.waiting_review"},
        {"ReceivedInvoiceConfirmed", "invoice.confirmed"},
        {"ReceivedInvoiceRejected", "invoice.rejected"},
        {"ReceivedInvoiceExported", "invoice.exported"},
        {"ReceivedInvoiceExportError", "invoice.export_error"},
        {"ReceivedInvoiceExtractionFailed", "invoice.extraction_failed"},
    };
    return map;
}

std::optional<std::string> webhook_event_of(const std::string& document_event) {
    for (const auto& [from, to] : event_map()) {
        if (from == document_event) {
            return to;
        }
    }
    return std::nullopt;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

constexpr int events_per_round = 200;
constexpr int due_per_round = 200;
constexpr int due_per_tenant = 20;

// What the tenant is told of a failed call: a kind and the receiver's status, never why a
// connection failed (that would map the receiver's network for the caller).
std::string failure_text(const WebhookAnswer& answer) {
    // none means the receiver answered, so the failed call got a status outside 2xx or none at
    // all.
    switch (answer.failure) {
    case WebhookAnswer::Failure::no_answer:
        return "no answer";
    case WebhookAnswer::Failure::answer_too_large:
        return "answer too large";
    case WebhookAnswer::Failure::none:
        break;
    }
    return "HTTP status";
}
} // namespace

const std::vector<std::string>& webhook_event_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& entry : event_map()) {
            all.push_back(entry.second);
        }
        return all;
    }();
    return names;
}

WebhookDelivery::WebhookDelivery(Context& context, const WebhookAddresses& addresses,
                                 WebhookTransport& transport, WebhookDeliverySettings settings)
    : context_(context), addresses_(addresses), transport_(transport),
      settings_(std::move(settings)) {
    dispatcher_ = std::thread([this] { dispatch_loop(); });
    for (int i = 0; i < settings_.workers; ++i) {
        workers_.emplace_back([this] { work_loop(); });
    }
}

// stopping_ is set under the mutex so a worker's wait predicate cannot miss it. A delivery already
// running finishes first, and a dispatcher busy with a round may wait one more poll interval
// before it exits.
WebhookDelivery::~WebhookDelivery() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    dispatcher_wake_.notify_all();
    work_ready_.notify_all();
    dispatcher_.join();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void WebhookDelivery::dispatch_loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // The database rounds run unlocked so workers can take calls meanwhile; a failed round is
        // logged and tried again at the next wakeup.
        lock.unlock();
        try {
            record_new_events();
            queue_due();
        } catch (const std::exception& e) {
            log::error("Webhook dispatch failed", {{"error", e.what()}});
        }
        lock.lock();
        dispatcher_wake_.wait_for(lock, settings_.poll_interval);
    }
}

// In one transaction with the cursor, so every event gives its invocations exactly once.
void WebhookDelivery::record_new_events() {
    // Looked for on a reader first, so a quiet service does not take the write lock twice a second.
    if (context_.db.read(
            [](Connection& c) { return webhooks::events_after_cursor(c, 1).empty(); })) {
        return;
    }
    // Each pass handles one batch in its own write transaction. Example: 450 new events give
    // passes of 200, 200 and 50, and the third returns false; with exactly 200, a second pass
    // finds none.
    bool more = true;
    while (more) {
        more = context_.db.write([&](Connection& c) {
            const auto events = webhooks::events_after_cursor(c, events_per_round);
            if (events.empty()) {
                return false;
            }
            // Each tenant's active webhooks are loaded once per transaction, at its first event in
            // the batch.
            std::map<std::string, std::vector<store::Webhook>> by_tenant;
            for (const auto& event : events) {
                const auto name = webhook_event_of(event.name);
                // Unmapped events raise nothing, yet the cursor still moves past them.
                if (!name) {
                    continue;
                }
                auto found = by_tenant.find(event.tenant_id);
                if (found == by_tenant.end()) {
                    found = by_tenant
                                .emplace(event.tenant_id,
                                         webhooks::active_of_tenant(c, event.tenant_id))
                                .first;
                }
                for (const auto& webhook : found->second) {
                    // A webhook hears of what happens after it was made, not of events that
                    // were still waiting to be handed out when it was made.
                    if (event.event_time < webhook.created_at) {
                        continue;
                    }
                    // A webhook must ask for the event, and its business units must either include
                    // the event's unit or hold "*".
                    if (!contains(webhook.event_names, *name) ||
                        !(contains(webhook.business_unit_ids, "*") ||
                          contains(webhook.business_unit_ids, event.business_unit_id))) {
                        continue;
                    }
                    WebhookInvocation invocation;
                    invocation.aggregate_id = crypto::uuid4();
                    invocation.webhook_id = webhook.aggregate_id;
                    invocation.tenant_id = event.tenant_id;
                    invocation.event_name = *name;
                    invocation.payload = {{"event_id", event.event_id},
                                          {"event", *name},
                                          {"occurred_at", event.event_time},
                                          {"tenant_id", event.tenant_id},
                                          {"business_unit_id", event.business_unit_id},
                                          {"data",
                                           {{"aggregate_id", event.invoice_id},
                                            {"status", event.status},
                                            {"file_name", event.file_name}}}};
                    invocation.created_at = clock::iso8601(clock::now_ms());
                    invocation.next_attempt_at = clock::now_s();
                    webhooks::insert_invocation(c, invocation);
                }
            }
            // Moved to the last event read, in the same transaction as the inserts.
            webhooks::move_cursor(c, events.back().seq);
            return static_cast<int>(events.size()) == events_per_round;
        });
    }
}

void WebhookDelivery::queue_due() {
    const auto due = context_.db.read([&](Connection& c) {
        return webhooks::due_invocations(c, clock::now_s(), due_per_tenant, due_per_round);
    });
    if (due.empty()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        for (const auto& invocation : due) {
            // The due query keeps returning an invocation until deliver writes its next attempt
            // time. An invocation already queued or running is therefore skipped rather than
            // queued twice.
            if (!in_flight_.insert(invocation.aggregate_id).second) {
                continue;
            }
            auto& queue = waiting_[invocation.tenant_id];
            // A tenant is in turns_ exactly while its queue holds something, so it joins the turns
            // with its first waiting call.
            if (queue.empty()) {
                turns_.push_back(invocation.tenant_id);
            }
            queue.push_back(invocation.aggregate_id);
        }
    }
    work_ready_.notify_all();
}

// Runs with the mutex held, inside a worker's wait predicate. Tenants at their budget keep their
// place and are passed over. Example: turns A then B, A with two calls running and
// workers_per_tenant 2: B's first call is taken, and B goes to the back if more remain.
std::optional<std::pair<std::string, std::string>> WebhookDelivery::next_call() {
    for (auto turn = turns_.begin(); turn != turns_.end(); ++turn) {
        const std::string tenant = *turn;
        if (running_[tenant] >= settings_.workers_per_tenant) {
            continue;
        }
        auto& queue = waiting_[tenant];
        std::string id = queue.front();
        queue.pop_front();
        turns_.erase(turn);
        if (queue.empty()) {
            waiting_.erase(tenant);
        } else {
            turns_.push_back(tenant); // its next call waits for the other tenants' turns
        }
        ++running_[tenant];
        return std::pair(tenant, id);
    }
    return std::nullopt;
}

void WebhookDelivery::work_loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        std::optional<std::pair<std::string, std::string>> call;
        // The predicate both tests and takes a call, so a woken worker leaves with a call already
        // counted against its tenant. On stopping_, queued calls stay unqueued.
        work_ready_.wait(lock, [&] { return stopping_ || (call = next_call()).has_value(); });
        if (stopping_) {
            return;
        }
        const auto [tenant, id] = *call;
        lock.unlock();
        try {
            deliver(id);
        } catch (const std::exception& e) {
            log::error("Webhook delivery failed", {{"error", e.what()}, {"invocation_id", id}});
        }
        lock.lock();
        // Only after this may queue_due queue the invocation again.
        in_flight_.erase(id);
        if (--running_[tenant] == 0) {
            running_.erase(tenant);
        }
        work_ready_.notify_all(); // the tenant's budget has room again
    }
}

void WebhookDelivery::deliver(const std::string& id) {
    const auto [invocation, webhook] = context_.db.read([&](Connection& c) {
        auto found = webhooks::find_invocation(c, id);
        std::optional<store::Webhook> owner;
        if (found) {
            owner = webhooks::find(c, found->webhook_id);
        }
        return std::pair(found, owner);
    });
    // No next attempt means nothing is due: it succeeded, ran out of retries or lapsed, and was
    // still in an older queue.
    if (!invocation || !invocation->next_attempt_at) {
        return;
    }
    if (!webhook || !webhook->active) {
        // A switched-off webhook is not called; its pending attempts lapse.
        context_.db.write([&](Connection& c) {
            if (auto current = webhooks::find_invocation(c, id)) {
                current->next_attempt_at.reset();
                webhooks::update_invocation(c, *current);
            }
        });
        return;
    }
    // Checked again at every call: the name may resolve elsewhere than when it was saved.
    const auto checked = addresses_.check(webhook->url);
    // A refused address is not called. The default answer counts as an undelivered attempt with
    // the error "address not allowed" and follows the same retry schedule.
    const auto* target = std::get_if<WebhookTarget>(&checked);
    const std::string body = invocation->payload.dump();
    const std::string timestamp = std::to_string(clock::now_s());
    // The receiver can check the HMAC of the timestamp, a dot and the exact body sent, keyed with
    // the webhook's opened secret.
    const std::string signature = crypto::hmac_sha256_hex(
        context_.secrets.open(webhook->sealed_secret), timestamp + "." + body);
    const WebhookAnswer answer =
        !target ? WebhookAnswer{}
                : transport_.post(*target,
                                  {{"User-Agent", "Korvel-Webhooks/1"},
                                   {"X-Korvel-Event", invocation->event_name},
                                   {"X-Korvel-Delivery", invocation->aggregate_id},
                                   {"X-Korvel-Timestamp", timestamp},
                                   {"X-Korvel-Signature", "t=" + timestamp + ",v1=" + signature}},
                                  body);
    // A 2xx counts even when the answer was too large.
    const bool delivered = target && answer.failure != WebhookAnswer::Failure::no_answer &&
                           answer.status && *answer.status >= 200 && *answer.status < 300;
    context_.db.write([&](Connection& c) {
        auto current = webhooks::find_invocation(c, id);
        if (!current) {
            return; // its webhook was deleted meanwhile
        }
        current->number_of_invocations += 1;
        current->last_invoked_at = clock::iso8601(clock::now_ms());
        current->last_response_code = answer.status;
        current->last_error = delivered ? std::nullopt
                              : !target ? std::optional<std::string>("address not allowed")
                                        : std::optional(failure_text(answer));
        current->successful = delivered;
        // With the default delays, the first failure brings a retry after 10 s and the fifth after
        // 7200 s. The sixth has waits_used 5, past the five delays, so nothing is scheduled.
        // Attempts made through attempt_now count too and use up delays.
        const std::size_t waits_used = static_cast<std::size_t>(current->number_of_invocations - 1);
        current->next_attempt_at.reset();
        if (!delivered && waits_used < settings_.retry_delays_s.size()) {
            current->next_attempt_at = clock::now_s() + settings_.retry_delays_s[waits_used];
        }
        webhooks::update_invocation(c, *current);
    });
    log::info("Webhook called",
              {{"invocation_id", id},
               {"webhook_id", webhook->aggregate_id},
               {"status", answer.status ? nlohmann::json(*answer.status) : nlohmann::json()},
               {"delivered", delivered}});
}

// Makes any stored invocation due again, then wakes the dispatcher so queue_due runs without
// waiting out the poll interval.
void WebhookDelivery::attempt_now(const std::string& id) {
    context_.db.write([&](Connection& c) {
        if (auto current = webhooks::find_invocation(c, id)) {
            current->next_attempt_at = clock::now_s();
            webhooks::update_invocation(c, *current);
        }
    });
    std::lock_guard lock(mutex_);
    dispatcher_wake_.notify_all();
}

} // namespace korvel::service
