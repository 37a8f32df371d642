#pragma once

#include "service/context.h"
#include "service/integrations/webhook_address.h"
#include "service/outside_systems.h"
#include "store/webhook_store.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace korvel::service {

struct WebhookDeliverySettings {
    // Waits before the second, third ... automatic attempt; after the last one it gives up.
    std::vector<int> retry_delays_s = {10, 60, 300, 1800, 7200};
    int workers = 4;
    // How many calls of one tenant may run at once; with fewer than `workers`, a tenant whose
    // receivers are slow never holds every worker.
    int workers_per_tenant = 2;
    std::chrono::milliseconds poll_interval{500};
};

// The webhook event names and the document events that raise them.
const std::vector<std::string>& webhook_event_names();

// Turns document events into invocations of the webhooks that asked for them and delivers them
// on threads of its own, so a slow or dead receiver never holds up a request. The tenants take
// turns at the workers, each within its budget, so one tenant's slow receivers delay only its
// own calls.
class WebhookDelivery {
public:
    WebhookDelivery(Context& context, const WebhookAddresses& addresses,
                    WebhookTransport& transport, WebhookDeliverySettings settings);
    ~WebhookDelivery();
    WebhookDelivery(const WebhookDelivery&) = delete;
    WebhookDelivery& operator=(const WebhookDelivery&) = delete;

    // Makes the invocation due at once; the attempt follows on the delivery threads.
    void attempt_now(const std::string& invocation_id);

private:
    void dispatch_loop();
    void work_loop();
    void record_new_events();
    void queue_due();
    // The next invocation of the first tenant in turn that is within its budget.
    std::optional<std::pair<std::string, std::string>> next_call();
    void deliver(const std::string& invocation_id);

    Context& context_;
    const WebhookAddresses& addresses_;
    WebhookTransport& transport_;
    WebhookDeliverySettings settings_;

    std::mutex mutex_;
    std::condition_variable dispatcher_wake_;
    std::condition_variable work_ready_;
    // Waiting invocations by tenant, the tenants in the order of their turns, and how many calls
    // each tenant has running.
    std::map<std::string, std::deque<std::string>> waiting_;
    std::deque<std::string> turns_;
    std::map<std::string, int> running_;
    std::set<std::string> in_flight_;
    bool stopping_ = false;
    std::thread dispatcher_;
    std::vector<std::thread> workers_;
};

} // namespace korvel::service
