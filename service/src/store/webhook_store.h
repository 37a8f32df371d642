#pragma once

#include "store/database.h"
#include "store/page.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::store {

struct Webhook {
    std::string aggregate_id;
    std::string tenant_id;
    std::string url;
    std::vector<std::string> event_names;
    std::vector<std::string> business_unit_ids;
    std::string sealed_secret;
    std::string secret_display;
    bool active = true;
    std::string created_at;
    std::string updated_at;
};

struct WebhookInvocation {
    std::string aggregate_id;
    std::string webhook_id;
    std::string tenant_id;
    std::string event_name;
    nlohmann::json payload;
    std::string created_at;
    std::optional<std::string> last_invoked_at;
    int number_of_invocations = 0;
    std::optional<int> last_response_code;
    std::optional<std::string> last_error;
    bool successful = false;
    std::optional<std::int64_t> next_attempt_at;
};

// A document event not yet turned into invocations, with where its document lives.
struct DocumentEvent {
    std::int64_t seq = 0;
    std::string event_id;
    std::string name;
    std::string event_time;
    std::string invoice_id;
    std::string tenant_id;
    std::string business_unit_id;
    std::string status;
    std::string file_name;
};

} // namespace korvel::store

namespace korvel::store::webhook_store {

std::optional<Webhook> find(Connection& c, const std::string& id);
std::vector<Webhook> list(Connection& c, const std::string& tenant_id,
                          const std::optional<Page>& page);
std::vector<Webhook> active_of_tenant(Connection& c, const std::string& tenant_id);
void insert(Connection& c, const Webhook& webhook);
void update(Connection& c, const Webhook& webhook);
bool remove(Connection& c, const std::string& id);

std::optional<WebhookInvocation> find_invocation(Connection& c, const std::string& id);
// Newest first unless `ascending`.
std::vector<WebhookInvocation> invocations(Connection& c, const std::string& webhook_id,
                                           bool ascending, const std::optional<Page>& page);
void insert_invocation(Connection& c, const WebhookInvocation& invocation);
void update_invocation(Connection& c, const WebhookInvocation& invocation);
// Invocations whose next attempt is due at `now_s`, oldest due first, at most `per_tenant` of
// each tenant, so a tenant with a long backlog does not hide another tenant's due calls.
std::vector<WebhookInvocation> due_invocations(Connection& c, std::int64_t now_s, int per_tenant,
                                               int limit);
// The earliest next attempt of any invocation, if one is planned.
std::optional<std::int64_t> next_due(Connection& c);

// Document events after the cursor, oldest first, and moving the cursor on.
std::vector<DocumentEvent> events_after_cursor(Connection& c, int limit);
void move_cursor(Connection& c, std::int64_t seq);

} // namespace korvel::store::webhook_store
