/*
 * Persists webhooks and their invocations, and reads the received-invoice event log for delivery.
 * A webhook's list fields are JSON arrays kept in text columns, and optional integers are bound as
 * decimal text or NULL. events_after_cursor reads events past a single-row cursor, and move_cursor
 * advances it. due_invocations and next_due find invocations whose next_attempt_at, in seconds,
 * has arrived.
 */
#include "store/webhook_store.h"

#include "store/json_column.h"

namespace korvel::store::webhook_store {

using nlohmann::json;

namespace {
#define KORVEL_WEBHOOK_COLUMNS                                                                     \
    "aggregate_id, tenant_id, url, event_names, business_unit_ids, sealed_secret, "                \
    "secret_display, active, created_at, updated_at"

#define KORVEL_INVOCATION_COLUMNS                                                                  \
    "aggregate_id, webhook_id, tenant_id, event_name, payload, created_at, last_invoked_at, "      \
    "number_of_invocations, last_response_code, last_error, successful, next_attempt_at"

std::vector<std::string> list_of(const std::string& text) {
    return json::parse(text).get<std::vector<std::string>>();
}

Webhook read_webhook(const Statement& row) {
    Webhook w;
    w.aggregate_id = row.text(0);
    w.tenant_id = row.text(1);
    w.url = row.text(2);
    w.event_names = list_of(row.text(3));
    w.business_unit_ids = list_of(row.text(4));
    w.sealed_secret = row.text(5);
    w.secret_display = row.text(6);
    w.active = row.boolean(7);
    w.created_at = row.text(8);
    w.updated_at = row.text(9);
    return w;
}

// Columns 8 and 11 are checked with is_null first, so a NULL leaves the optional empty instead of
// holding a number.
WebhookInvocation read_invocation(const Statement& row) {
    WebhookInvocation i;
    i.aggregate_id = row.text(0);
    i.webhook_id = row.text(1);
    i.tenant_id = row.text(2);
    i.event_name = row.text(3);
    i.payload = from_column(row.optional_text(4));
    i.created_at = row.text(5);
    i.last_invoked_at = row.optional_text(6);
    i.number_of_invocations = static_cast<int>(row.integer(7));
    if (!row.is_null(8)) {
        i.last_response_code = static_cast<int>(row.integer(8));
    }
    i.last_error = row.optional_text(9);
    i.successful = row.boolean(10);
    if (!row.is_null(11)) {
        i.next_attempt_at = row.integer(11);
    }
    return i;
}

// Turns the value into decimal text, or nullopt, so it binds as text or NULL; update_invocation
// casts it back to INTEGER.
std::optional<std::string> optional_number(const std::optional<std::int64_t>& value) {
    return value ? std::optional(std::to_string(*value)) : std::nullopt;
}
} // namespace

std::optional<Webhook> find(Connection& c, const std::string& id) {
    auto rows =
        c.query("SELECT " KORVEL_WEBHOOK_COLUMNS " FROM webhooks WHERE aggregate_id = ?", id);
    return rows.step() ? std::optional(read_webhook(rows)) : std::nullopt;
}

std::vector<Webhook> list(Connection& c, const std::string& tenant_id,
                          const std::optional<Page>& page) {
    std::vector<Webhook> found;
    auto rows = c.query("SELECT " KORVEL_WEBHOOK_COLUMNS " FROM webhooks WHERE tenant_id = ?1 "
                        "AND seq > COALESCE((SELECT seq FROM webhooks WHERE aggregate_id = ?2), 0) "
                        "ORDER BY seq LIMIT ?3",
                        tenant_id, page ? page->start_key : std::nullopt, page ? page->limit : -1);
    while (rows.step()) {
        found.push_back(read_webhook(rows));
    }
    return found;
}

std::vector<Webhook> active_of_tenant(Connection& c, const std::string& tenant_id) {
    std::vector<Webhook> found;
    auto rows = c.query("SELECT " KORVEL_WEBHOOK_COLUMNS
                        " FROM webhooks WHERE tenant_id = ? AND active = 1 ORDER BY seq",
                        tenant_id);
    while (rows.step()) {
        found.push_back(read_webhook(rows));
    }
    return found;
}

void insert(Connection& c, const Webhook& w) {
    c.execute("INSERT INTO webhooks (" KORVEL_WEBHOOK_COLUMNS
              ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              w.aggregate_id, w.tenant_id, w.url, json(w.event_names).dump(),
              json(w.business_unit_ids).dump(), w.sealed_secret, w.secret_display, w.active,
              w.created_at, w.updated_at);
}

// The tenant, the sealed secret and its display text keep their inserted values.
void update(Connection& c, const Webhook& w) {
    c.execute("UPDATE webhooks SET url = ?, event_names = ?, business_unit_ids = ?, active = ?, "
              "updated_at = ? WHERE aggregate_id = ?",
              w.url, json(w.event_names).dump(), json(w.business_unit_ids).dump(), w.active,
              w.updated_at, w.aggregate_id);
}

bool remove(Connection& c, const std::string& id) {
    c.execute("DELETE FROM webhooks WHERE aggregate_id = ?", id);
    return c.changes() > 0;
}

std::optional<WebhookInvocation> find_invocation(Connection& c, const std::string& id) {
    auto rows = c.query(
        "SELECT " KORVEL_INVOCATION_COLUMNS " FROM webhook_invocations WHERE aggregate_id = ?", id);
    return rows.step() ? std::optional(read_invocation(rows)) : std::nullopt;
}

// Pages from the invocation whose id is start_key: oldest-first takes higher seqs, newest-first
// takes lower ones. With no key, the bound falls back to 0 or to the largest 64-bit integer, so
// the scan starts at the matching end, and limit -1 removes the limit. For example, a key at seq
// 50 with limit 10, newest first, returns at most ten rows from seq 49 downward.
std::vector<WebhookInvocation> invocations(Connection& c, const std::string& webhook_id,
                                           bool ascending, const std::optional<Page>& page) {
    std::vector<WebhookInvocation> found;
    const std::optional<std::string> start = page ? page->start_key : std::nullopt;
    const int limit = page ? page->limit : -1;
    const char* newest_first =
        "SELECT " KORVEL_INVOCATION_COLUMNS " FROM webhook_invocations WHERE webhook_id = ?1 "
        "AND seq < COALESCE((SELECT seq FROM webhook_invocations WHERE aggregate_id = ?2), "
        "9223372036854775807) ORDER BY seq DESC LIMIT ?3";
    const char* oldest_first =
        "SELECT " KORVEL_INVOCATION_COLUMNS " FROM webhook_invocations WHERE webhook_id = ?1 "
        "AND seq > COALESCE((SELECT seq FROM webhook_invocations WHERE aggregate_id = ?2), 0) "
        "ORDER BY seq LIMIT ?3";
    auto rows = c.query(ascending ? oldest_first : newest_first, webhook_id, start, limit);
    while (rows.step()) {
        found.push_back(read_invocation(rows));
    }
    return found;
}

void insert_invocation(Connection& c, const WebhookInvocation& i) {
    c.execute("INSERT INTO webhook_invocations (" KORVEL_INVOCATION_COLUMNS
              ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              i.aggregate_id, i.webhook_id, i.tenant_id, i.event_name, to_column(i.payload),
              i.created_at, i.last_invoked_at, i.number_of_invocations,
              optional_number(i.last_response_code), i.last_error, i.successful,
              optional_number(i.next_attempt_at));
}

void update_invocation(Connection& c, const WebhookInvocation& i) {
    c.execute("UPDATE webhook_invocations SET last_invoked_at = ?, number_of_invocations = ?, "
              "last_response_code = CAST(? AS INTEGER), last_error = ?, successful = ?, "
              "next_attempt_at = CAST(? AS INTEGER) WHERE aggregate_id = ?",
              i.last_invoked_at, i.number_of_invocations, optional_number(i.last_response_code),
              i.last_error, i.successful, optional_number(i.next_attempt_at), i.aggregate_id);
}

// Takes invocations due at or before now_s, numbers each tenant's by attempt time and then seq,
// and keeps at most per_tenant from each tenant. The remaining rows are ordered by attempt time
// and cut to limit. For example, with per_tenant 2 and limit 3, a tenant with five due rows gives
// two, and a second tenant's one due row takes the third place.
std::vector<WebhookInvocation> due_invocations(Connection& c, std::int64_t now_s, int per_tenant,
                                               int limit) {
    std::vector<WebhookInvocation> found;
    auto rows = c.query("SELECT " KORVEL_INVOCATION_COLUMNS
                        " FROM (SELECT *, ROW_NUMBER() OVER (PARTITION BY tenant_id ORDER BY "
                        "next_attempt_at, seq) AS turn, seq AS due_seq FROM webhook_invocations "
                        "WHERE next_attempt_at IS NOT NULL AND next_attempt_at <= ?) "
                        "WHERE turn <= ? ORDER BY next_attempt_at, due_seq LIMIT ?",
                        now_s, per_tenant, limit);
    while (rows.step()) {
        found.push_back(read_invocation(rows));
    }
    return found;
}

// MIN over no rows yields a single NULL, so is_null is what detects that nothing is scheduled.
std::optional<std::int64_t> next_due(Connection& c) {
    auto rows = c.query("SELECT MIN(next_attempt_at) FROM webhook_invocations WHERE "
                        "next_attempt_at IS NOT NULL");
    if (!rows.step() || rows.is_null(0)) {
        return std::nullopt;
    }
    return rows.integer(0);
}

// The status comes from the event's own JSON when it has one, else from the invoice's current
// status, and events whose invoice row is absent are dropped by the join. If the cursor row with
// id 1 does not exist, the subquery is NULL and no event is returned.
std::vector<DocumentEvent> events_after_cursor(Connection& c, int limit) {
    std::vector<DocumentEvent> found;
    auto rows =
        c.query("SELECT e.seq, e.event_id, e.name, e.event_time, r.aggregate_id, r.tenant_id, "
                "r.business_unit_id, COALESCE(json_extract(e.event_json, '$.status'), r.status), "
                "r.original_file_name FROM received_invoice_events e "
                "JOIN received_invoices r ON r.aggregate_id = e.entity_id "
                "WHERE e.seq > (SELECT last_event_seq FROM webhook_event_cursor WHERE id = 1) "
                "ORDER BY e.seq LIMIT ?",
                limit);
    while (rows.step()) {
        found.push_back({rows.integer(0), rows.text(1), rows.text(2), rows.text(3), rows.text(4),
                         rows.text(5), rows.text(6), rows.text(7), rows.text(8)});
    }
    return found;
}

// Callers pass the seq of the last event they handled, which is the first field of DocumentEvent.
// Only the row with id 1 is updated; no row is inserted.
void move_cursor(Connection& c, std::int64_t seq) {
    c.execute("UPDATE webhook_event_cursor SET last_event_seq = ? WHERE id = 1", seq);
}

} // namespace korvel::store::webhook_store
