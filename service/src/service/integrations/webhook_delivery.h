#pragma once

#include "service/context.h"
#include "service/outside_systems.h"
#include "store/webhook_store.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace korvel::service {

struct WebhookDeliverySettings {
    // Waits before the second, third ... automatic attempt; after the last one it gives up.
    std::vector<int> retry_delays_s = {10, 60, 300, 1800, 7200};
    int workers = 2;
    std::chrono::milliseconds poll_interval{500};
};

// The webhook event names and the document events that raise them.
const std::vector<std::string>& webhook_event_names();

// Turns document events into invocations of the webhooks that asked for them and delivers them
// on threads of its own, so a slow or dead receiver never holds up a request.
class WebhookDelivery {
public:
    WebhookDelivery(Context& context, WebhookTransport& transport,
                    WebhookDeliverySettings settings);
    ~WebhookDelivery();
    WebhookDelivery(const WebhookDelivery&) = delete;
    WebhookDelivery& operator=(const WebhookDelivery&) = delete;

    // Makes the invocation due at once and waits, at most `wait`, until that attempt is made.
    void attempt_now(const std::string& invocation_id, std::chrono::milliseconds wait);

private:
    void dispatch_loop();
    void work_loop();
    void record_new_events();
    void queue_due();
    void deliver(const std::string& invocation_id);

    Context& context_;
    WebhookTransport& transport_;
    WebhookDeliverySettings settings_;

    std::mutex mutex_;
    std::condition_variable dispatcher_wake_;
    std::condition_variable work_ready_;
    std::condition_variable attempt_made_;
    std::deque<std::string> queue_;
    std::set<std::string> in_flight_;
    std::map<std::string, int> attempts_made_;
    bool stopping_ = false;
    std::thread dispatcher_;
    std::vector<std::thread> workers_;
};

} // namespace korvel::service
