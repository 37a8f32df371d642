/*
 * Exercises webhook delivery end to end against a local Receiver: signed payloads per document
 * event, the invocation records the API shows, automatic and requested retries, isolation from a
 * hanging receiver, validation of new webhooks and separation between tenants. WebhookTest starts
 * one TestServer and one Receiver for the whole suite, so all tests post to the same Receiver and
 * its list of calls keeps growing across tests. Tests tell their calls apart by receiver path and
 * by polling the invocations of their own webhook id; the hosts file only names addresses used in
 * checks at save time.
 */
#include "documents/fixtures.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <unistd.h>

using korvel::testing::Answer;
using korvel::testing::TestServer;
using nlohmann::json;
namespace fixtures = korvel::testing;

namespace {

// A receiver of webhook calls on loopback: /ok answers 200, /flaky 500 once and then 200,
// /down always 500, /hang holds the call until released.
class Receiver {
public:
    // One call as received: its path, headers and raw body, which the tests parse and use to check
    // signatures.
    struct Call {
        std::string path;
        httplib::Headers headers;
        std::string body;
    };

    // Every handler records the call before answering. /flaky uses record's count, so its first
    // call gets 500 and each later one 200.
    Receiver() {
        server_.Post("/ok", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 200;
        });
        server_.Post("/flaky", [this](const httplib::Request& req, httplib::Response& res) {
            res.status = record(req) == 1 ? 500 : 200;
        });
        server_.Post("/down", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 500;
        });
        // wait_for releases mutex_ while it waits, so other calls can still be recorded; the
        // handler answers 200 after release or after 30 s, whichever comes first.
        server_.Post("/hang", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
            res.status = 200;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Releasing first keeps a /hang handler that is still waiting from holding up stop for up to
    // 30 s.
    ~Receiver() {
        release();
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns copies, in arrival order, made under the lock so handlers can keep recording
    // meanwhile.
    std::vector<Call> calls(const std::string& path) {
        std::lock_guard lock(mutex_);
        std::vector<Call> found;
        for (const auto& call : calls_) {
            if (call.path == path) {
                found.push_back(call);
            }
        }
        return found;
    }
    // The flag is set under the mutex so a waiting handler's predicate sees it. It is never reset,
    // so any /hang call after the first release answers at once.
    void release() {
        {
            std::lock_guard lock(mutex_);
            released = true;
        }
        released_.notify_all();
    }
    // Waits until `path` has had `count` calls; false when they did not come within a minute.
    bool await(const std::string& path, std::size_t count) {
        // Counts every call to the path since the Receiver started, not only those after this
        // call.
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(60), [&] {
            return std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) {
                       return c.path == path;
                   }) >= static_cast<long>(count);
        });
    }

private:
    // Returns how many calls this path has had, this one included.
    int record(const httplib::Request& req) {
        // The push and the count happen under one lock, so concurrent calls to one path get
        // distinct counts: the first /flaky call gets 1 and is answered 500.
        std::lock_guard lock(mutex_);
        calls_.push_back({req.path, req.headers, req.body});
        arrived_.notify_all();
        return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                              [&](const Call& c) { return c.path == req.path; }));
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::condition_variable released_;
    bool released = false;
    std::vector<Call> calls_;
};

// HMAC-SHA256 of data under key, as lowercase hex: a 32-byte digest gives 64 characters.
std::string hmac_hex(const std::string& key, const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        // A buffer of 3 holds two hex digits and the terminator, so each byte adds exactly two
        // characters.
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

class WebhookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The names of the refused and accepted addresses below; none of them is ever called.
        hosts = std::filesystem::temp_directory_path() /
                ("korvel-webhook-test-hosts-" + std::to_string(::getpid()));
        // Three names on one address, so every name resolves when a webhook naming it is saved.
        std::ofstream(hosts) << "203.0.113.20 erp.example their.example x.example\n";
        server = new TestServer({"--loopback-webhooks", "--webhook-hosts", hosts.string()});
        receiver = new Receiver();
        // One id token per user, kept in tokens by user name for the helpers.
        for (const char* user : {"tenant.admin", "bu.user", "bu.admin", "second.admin"}) {
            tokens[user] = server->id_token(user);
        }
        const auto listed = server->api("GET", "business-units", tokens["tenant.admin"]).body;
        // eslog becomes the id of the unit whose name contains that text, the last such unit if
        // several, and stays empty if none matches.
        for (const auto& unit : listed["results"]) {
            const std::string name = unit["name"];
            if (name.find("e-SLOG") != std::string::npos) {
                eslog = unit["aggregate_id"];
            }
        }
    }
    // The receiver goes first, releasing any held /hang call, then the server, then its hosts
    // file.
    static void TearDownTestSuite() {
        delete receiver;
        delete server;
        std::filesystem::remove(hosts);
    }

    static Answer create(const json& body, const std::string& user = "tenant.admin") {
        return server->api("POST", "webhooks", tokens[user], body);
    }
    // With events null the body has no event_names, which per the test below subscribes the
    // webhook to every event.
    static std::string webhook_to(const std::string& path, const json& events = nullptr) {
        json body = {{"url", receiver->url(path)}, {"business_unit_ids", {eslog}}};
        if (!events.is_null()) {
            body["event_names"] = events;
        }
        const auto created = create(body);
        EXPECT_EQ(created.status, 201) << created.text;
        return created.body.value("aggregate_id", "");
    }
    // Newest first, as the descending sort asks, and at most 50.
    static json invocations(const std::string& webhook_id) {
        return server
            ->api("GET",
                  "webhook-invocations?limit=50&sort_ascending=false&webhook_id=" + webhook_id,
                  tokens["tenant.admin"])
            .body["results"];
    }
    // Submitted as bu.user into the eslog unit; returns the new invoice's id, or empty when the
    // submission failed.
    static std::string submit(const std::string& text) {
        const auto answer =
            server->api("POST", "v1/process-invoice", tokens["bu.user"],
                        json{{"base64file", fixtures::base64(fixtures::text_pdf({text}))},
                             {"file_name", text + ".pdf"},
                             {"business_unit_id", eslog}});
        EXPECT_EQ(answer.status, 201) << answer.text;
        return answer.body.value("aggregate_id", "");
    }
    // Polls until `done` holds for the webhook's invocations; false after a minute.
    template <class Done> static bool eventually(const std::string& webhook_id, Done done) {
        // 600 polls 100 ms apart give the minute.
        for (int i = 0; i < 600; ++i) {
            if (done(invocations(webhook_id))) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    static std::filesystem::path hosts;
    static TestServer* server;
    static Receiver* receiver;
    static std::map<std::string, std::string> tokens;
    static std::string eslog;
};
// Out-of-class definitions of the suite's shared statics; the pointers stay null until
// SetUpTestSuite.
std::filesystem::path WebhookTest::hosts;
TestServer* WebhookTest::server = nullptr;
Receiver* WebhookTest::receiver = nullptr;
std::map<std::string, std::string> WebhookTest::tokens;
std::string WebhookTest::eslog;

TEST_F(WebhookTest, DeliveriesAreSignedRecordedAndFollowTheDocument) {
    const auto created = create({{"url", receiver->url("/ok")}, {"business_unit_ids", {eslog}}});
    ASSERT_EQ(created.status, 201) << created.text;
    const std::string id = created.body["aggregate_id"];
    const std::string secret = created.body["secret"];
    // The secret is only returned at creation, so it is kept here to check signatures later.
    ASSERT_GE(secret.size(), 32u);
    // Without event names every event is sent; the secret is never shown again.
    EXPECT_GE(created.body["event_names"].size(), 5u);
    const auto loaded = server->api("GET", "webhooks/" + id, tokens["tenant.admin"]);
    // The loaded webhook keeps the secret's length but must not contain its text past the first
    // eight characters.
    EXPECT_EQ(loaded.text.find(secret.substr(8)), std::string::npos);
    EXPECT_EQ(loaded.body["secret"].get<std::string>().size(), secret.size());

    const std::string invoice = submit("Webhook");
    // Two calls are awaited because the document raises two events, invoice.created and
    // invoice.waiting_review.
    ASSERT_TRUE(receiver->await("/ok", 2));
    const auto calls = receiver->calls("/ok");
    std::vector<std::string> events;
    for (const auto& call : calls) {
        const json payload = json::parse(call.body);
        events.push_back(payload["event"]);
        EXPECT_EQ(payload["data"]["aggregate_id"], invoice);
        EXPECT_EQ(payload["business_unit_id"], eslog);
        // The receiver checks the signature with the secret it was shown.
        const std::string timestamp = call.headers.find("X-Korvel-Timestamp")->second;
        EXPECT_EQ(call.headers.find("X-Korvel-Signature")->second,
                  "t=" + timestamp + ",v1=" + hmac_hex(secret, timestamp + "." + call.body));
        // A different key gives a different digest, so the equality above really depends on the
        // secret.
        EXPECT_NE(hmac_hex("another secret", timestamp + "." + call.body),
                  hmac_hex(secret, timestamp + "." + call.body));
        EXPECT_EQ(call.headers.find("X-Korvel-Event")->second, payload["event"]);
    }
    // The events are compared in the order the receiver got them.
    EXPECT_EQ(events, (std::vector<std::string>{"invoice.created", "invoice.waiting_review"}));

    ASSERT_TRUE(eventually(id, [](const json& list) {
        return list.size() == 2 && list[0]["successful"] == true && list[1]["successful"] == true;
    }));
    const auto list = invocations(id);
    EXPECT_EQ(list[0]["payload"]["event"], "invoice.waiting_review"); // newest first
    EXPECT_EQ(list[0]["number_of_invocations"], 1);
    EXPECT_EQ(list[0]["last_response_code"], 200);
    EXPECT_NE(list[0]["last_invoked_at"], nullptr);
    // Retrying an invocation that already succeeded is refused with 409.
    EXPECT_EQ(
        server
            ->api("POST",
                  "webhook-invocations/" + list[0]["aggregate_id"].get<std::string>() + "/retry",
                  tokens["tenant.admin"])
            .status,
        409);

    // Switched off, it hears nothing more.
    ASSERT_EQ(server
                  ->api("PATCH", "webhooks/" + id + "/status", tokens["tenant.admin"],
                        json{{"active", false}})
                  .status,
              204);
    submit("Unheard");
    // Waiting until the document is processed and then two more seconds leaves time for any
    // delivery; the count must still be the two calls from before.
    server->app().services().received_invoices->wait_until_processed();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(receiver->calls("/ok").size(), 2u);
}

TEST_F(WebhookTest, FailedCallsAreRetriedAutomaticallyAndOnRequest) {
    // /nowhere has no handler in the Receiver, so calls to it are answered 404.
    const std::string flaky = webhook_to("/flaky", {"invoice.created"});
    const std::string down = webhook_to("/down", {"invoice.created"});
    const std::string dead = webhook_to("/nowhere", {"invoice.created"});
    // An address where nobody listens.
    const auto unreachable = create({{"url", "http://127.0.0.1:1/hook"},
                                     {"business_unit_ids", {"*"}},
                                     {"event_names", {"invoice.created"}}});
    // Port 1 on loopback has no listener here, so each call fails to connect; the webhook covers
    // every unit through *.
    ASSERT_EQ(unreachable.status, 201);
    submit("Retries");

    // The first call failed with 500, the automatic retry after the first back-off succeeded.
    ASSERT_TRUE(eventually(
        flaky, [](const json& list) { return list.size() == 1 && list[0]["successful"] == true; }));
    // Two attempts: the first answered 500 and one automatic retry answered 200, matching the two
    // calls the receiver saw.
    EXPECT_EQ(invocations(flaky)[0]["number_of_invocations"], 2);
    EXPECT_EQ(receiver->calls("/flaky").size(), 2u);

    ASSERT_TRUE(eventually(down, [](const json& list) {
        return list.size() == 1 && list[0]["number_of_invocations"] >= 1;
    }));
    auto failed = invocations(down)[0];
    EXPECT_EQ(failed["successful"], false);
    EXPECT_EQ(failed["last_response_code"], 500);
    // The count is taken before the requested retry so a later, larger count shows that retry ran.
    const int attempts = failed["number_of_invocations"];
    const std::string retry_path =
        "webhook-invocations/" + failed["aggregate_id"].get<std::string>() + "/retry";
    // The retry is queued and answered at once; the invocation then shows how it went.
    EXPECT_EQ(server->api("POST", retry_path, tokens["tenant.admin"]).status, 202);
    // Waits until the count passes the one before the retry, since the 202 came back before the
    // attempt.
    ASSERT_TRUE(eventually(down, [&](const json& list) {
        return list.size() == 1 && list[0]["number_of_invocations"].get<int>() > attempts;
    }));
    EXPECT_EQ(invocations(down)[0]["successful"], false);
    EXPECT_EQ(invocations(down)[0]["last_response_code"], 500);
    // A non-2xx answer is recorded as the generic HTTP status error together with its code.
    EXPECT_EQ(invocations(down)[0]["last_error"], "HTTP status");
    // Once the receiver is mended, the retry goes through.
    ASSERT_EQ(server
                  ->api("PATCH", "webhooks/" + down, tokens["tenant.admin"],
                        json{{"url", receiver->url("/ok")}})
                  .status,
              200);
    // The same invocation, retried after the URL change, now reaches /ok: a retry goes to the
    // webhook's current URL.
    EXPECT_EQ(server->api("POST", retry_path, tokens["tenant.admin"]).status, 202);
    ASSERT_TRUE(eventually(
        down, [](const json& list) { return list.size() == 1 && list[0]["successful"] == true; }));

    ASSERT_TRUE(eventually(unreachable.body["aggregate_id"], [](const json& list) {
        return list.size() == 1 && list[0]["number_of_invocations"] >= 1;
    }));
    // failed now holds the unreachable webhook's invocation, which the other tenant's checks below
    // use.
    failed = invocations(unreachable.body["aggregate_id"])[0];
    EXPECT_EQ(failed["successful"], false);
    EXPECT_EQ(failed["last_response_code"], nullptr);
    // The kind of failure only, not that the connection was refused.
    EXPECT_EQ(failed["last_error"], "no answer");

    // A path the receiver does not know answers 404: a failure like any other.
    ASSERT_TRUE(eventually(dead, [](const json& list) {
        // The 404 is stored as the last response code like any other failed status.
        return list.size() == 1 && list[0]["last_response_code"] == 404;
    }));

    // Another tenant neither sees nor retries these invocations.
    EXPECT_EQ(
        server
            ->api("POST",
                  "webhook-invocations/" + failed["aggregate_id"].get<std::string>() + "/retry",
                  tokens["second.admin"])
            .status,
        404);
    // Listing another tenant's invocations is answered 404, the same as a retry of them.
    EXPECT_EQ(
        server
            ->api("GET", "webhook-invocations?limit=10&webhook_id=" + down, tokens["second.admin"])
            .status,
        404);
}

TEST_F(WebhookTest, AHangingReceiverHoldsUpNothingElse) {
    const std::string hang = webhook_to("/hang", {"invoice.created"});
    submit("Hanging");
    // Once the /hang call has arrived, that delivery is held open by the receiver.
    ASSERT_TRUE(receiver->await("/hang", 1));
    // While the call hangs, the service answers and other deliveries go on.
    const std::string ok = webhook_to("/ok", {"invoice.created"});
    EXPECT_EQ(server->api("GET", "webhooks", tokens["tenant.admin"]).status, 200);
    submit("Meanwhile");
    ASSERT_TRUE(eventually(
        ok, [](const json& list) { return list.size() == 1 && list[0]["successful"] == true; }));
    // A held attempt is not counted until it ends, so the hanging invocation still shows 0.
    EXPECT_EQ(invocations(hang)[0]["number_of_invocations"], 0);
    // Release is one-way, so the /hang call for Meanwhile, if any, is also answered at once.
    receiver->release();
    ASSERT_TRUE(eventually(hang, [](const json& list) {
        // In a newest-first list the last entry is the oldest, the invocation for Hanging.
        return list.size() >= 1 && list.back()["number_of_invocations"] >= 1;
    }));
}

TEST_F(WebhookTest, BadWebhooksAreRefused) {
    struct Case {
        const char* name;
        std::string user;
        json body;
        int status;
    };
    // The wildcard unit list * covers every business unit of the user's tenant.
    const json all = {"*"};
    const std::vector<Case> cases = {
        {"https address",
         "tenant.admin",
         {{"url", "https://erp.example/hook"}, {"business_unit_ids", all}},
         201},
        {"loopback http in the local profile",
         "tenant.admin",
         {{"url", "http://localhost:9/hook"}, {"business_unit_ids", all}},
         201},
        {"plain http elsewhere",
         "tenant.admin",
         {{"url", "http://erp.example/hook"}, {"business_unit_ids", all}},
         400},
        {"another scheme",
         "tenant.admin",
         {{"url", "ftp://erp.example/"}, {"business_unit_ids", all}},
         400},
        {"user part in the address",
         "tenant.admin",
         {{"url", "https://user:pw@erp.example/"}, {"business_unit_ids", all}},
         400},
        {"no address", "tenant.admin", {{"business_unit_ids", all}}, 400},
        {"not an address", "tenant.admin", {{"url", "erp"}, {"business_unit_ids", all}}, 400},
        {"no units", "tenant.admin", {{"url", "https://erp.example/"}}, 400},
        {"unknown unit",
         "tenant.admin",
         {{"url", "https://erp.example/"}, {"business_unit_ids", {"nope"}}},
         400},
        {"unknown event",
         "tenant.admin",
         {{"url", "https://erp.example/"},
          {"business_unit_ids", all},
          {"event_names", {"invoice.eaten"}}},
         400},
        {"business-unit administrator",
         "bu.admin",
         {{"url", "https://erp.example/"}, {"business_unit_ids", all}},
         403},
    };
    for (const auto& c : cases) {
        const auto answer = create(c.body, c.user);
        EXPECT_EQ(answer.status, c.status) << c.name;
        // Accepted webhooks are deleted at once by the same user who made them.
        if (answer.status == 201) { // made only to see it accepted, never to be called
            EXPECT_EQ(server
                          ->api("DELETE",
                                "webhooks/" + answer.body["aggregate_id"].get<std::string>(),
                                tokens[c.user])
                          .status,
                      204);
        }
    }
    // Made by second.admin, so it belongs to the other tenant.
    const auto theirs =
        create({{"url", "https://their.example/"}, {"business_unit_ids", all}}, "second.admin");
    ASSERT_EQ(theirs.status, 201);
    const std::string path = "webhooks/" + theirs.body["aggregate_id"].get<std::string>();
    // Another tenant's webhook answers 404 to reading, editing and deleting alike.
    EXPECT_EQ(server->api("GET", path, tokens["tenant.admin"]).status, 404);
    EXPECT_EQ(
        server->api("PATCH", path, tokens["tenant.admin"], json{{"url", "https://x.example/"}})
            .status,
        404);
    EXPECT_EQ(server->api("DELETE", path, tokens["tenant.admin"]).status, 404);
    // The owner's delete still works afterwards, so the 404s above did not come from a missing
    // webhook.
    EXPECT_EQ(server->api("DELETE", path, tokens["second.admin"]).status, 204);
}

} // namespace
