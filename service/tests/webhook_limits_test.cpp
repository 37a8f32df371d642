/*
 * Exercises the service's limits on webhook targets: which addresses are refused when a webhook is
 * saved or edited, that a name re-pointed inward after saving is not called, that slow, flooding
 * or silent receivers neither hold up another tenant's deliveries nor grow memory much, and that a
 * retry is answered before its attempt runs. RawReceiver and TimedReceiver are local servers whose
 * ports the tests hand to the service as webhook URLs. WebhookLimitsTest starts one shared
 * TestServer per suite, with loopback webhooks allowed and a hosts file the tests may rewrite, and
 * its helpers create webhooks, submit documents and poll invocations through the service's API.
 */
#include "documents/fixtures.h"
#include "support/process_memory.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using korvel::testing::Answer;
using korvel::testing::resident_kib;
using korvel::testing::TestServer;
using nlohmann::json;
namespace fixtures = korvel::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A receiver on 127.0.0.1 that speaks raw TCP, so it can answer as no well-behaved server would:
// `trickle` sends a status line and then one header byte a second, `flood` sends header lines
// without end, `silent` only counts who connects. Each connection is served on its own thread.
class RawReceiver {
public:
    // With silent, serve writes nothing: it reads once and closes, so only the accept count shows
    // that a call was made.
    enum class Kind { trickle, flood, silent };

    // Binding port 0 lets the kernel pick a free port, which getsockname then reads back. The
    // acceptor thread starts last, after listener_ and port_ are set, since accept_loop uses the
    // listener at once.
    explicit RawReceiver(Kind kind) : kind_(kind) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        // getsockname takes the buffer size in and writes the address length back through this
        // variable.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        // The port comes back in network byte order; ntohs turns it into the number used in URLs.
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    // stopping_ is set before the listener is shut so the failing accept ends accept_loop and each
    // trickle or flood loop ends at its next check; a trickle may still sleep up to a second
    // first. The acceptor is joined before the connection threads because only it appends to
    // connections_, so the vector no longer changes while it is walked.
    ~RawReceiver() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        for (auto& connection : connections_) {
            connection.join();
        }
    }

    int port() const { return port_; }
    // Read from the atomic without the mutex, so a caller may see a count that a connection thread
    // is just raising.
    int accepted() const { return accepted_; }
    std::size_t bytes_sent() const { return sent_; }
    // Waits until `count` connections have been accepted and, with `closed`, ended by the caller.
    bool await(int count, bool closed, std::chrono::seconds limit = 60s) {
        // accepted_ is atomic but is raised under mutex_ like closed_, so the predicate cannot
        // miss a notify between its check and the wait. For example, await(2, true) after a retry
        // returns once a second connection has been closed.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit,
                                 [&] { return (closed ? closed_ : accepted_.load()) >= count; });
    }
    // How long the longest connection so far was held open by the caller.
    std::chrono::milliseconds longest_held() {
        // longest_ is written by connection threads under this mutex, so it is read under it too.
        std::lock_guard lock(mutex_);
        return longest_;
    }

private:
    // Each accepted socket gets its own thread, so a connection held for a minute never delays the
    // next accept. Once the destructor shuts the listener, accept returns a negative value and the
    // loop ends.
    void accept_loop() {
        while (!stopping_) {
            // No peer address is asked for; the receiver only counts connections.
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            {
                std::lock_guard lock(mutex_);
                ++accepted_;
            }
            changed_.notify_all();
            connections_.emplace_back([this, connection] { serve(connection); });
        }
    }

    // A partial send counts as failure, and MSG_NOSIGNAL turns a peer's close into an error return
    // instead of SIGPIPE. A closed connection therefore shows as false and ends the trickle and
    // flood loops. sent_ counts only strings sent whole.
    bool send_all(int connection, const std::string& text) {
        if (::send(connection, text.data(), text.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(text.size())) {
            return false;
        }
        sent_ += text.size();
        return true;
    }

    // A single recv of up to 4096 bytes stands for the request; its content is not looked at. The
    // time held runs from the start of serving to the close, so it includes how long the caller
    // kept reading.
    void serve(int connection) {
        const auto started = Clock::now();
        char request[4096];
        ::recv(connection, request, sizeof request, 0);
        if (kind_ == Kind::trickle) {
            // Only the status line is sent; the header block is never finished.
            send_all(connection, "HTTP/1.1 200 OK\r\n");
            // At most a minute: far past any deadline the caller may have.
            for (int i = 0; i < 60 && !stopping_ && send_all(connection, "X"); ++i) {
                std::this_thread::sleep_for(1s);
            }
        } else if (kind_ == Kind::flood) {
            send_all(connection, "HTTP/1.1 200 OK\r\n");
            // Each line is 9 + 1000 + 2 = 1011 bytes, so 17 lines already pass 16 KiB.
            const std::string line = "X-Flood: " + std::string(1000, 'a') + "\r\n";
            // The body is empty on purpose: sending continues until the caller closes the
            // connection or the receiver stops.
            while (!stopping_ && send_all(connection, line)) {
            }
        }
        ::close(connection);
        {
            std::lock_guard lock(mutex_);
            ++closed_;
            // closed_ and longest_ change together under the mutex, so a waiter woken by await
            // sees a longest_held that already includes this connection.
            longest_ = std::max(longest_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              Clock::now() - started));
        }
        changed_.notify_all();
    }

    Kind kind_;
    int listener_ = -1;
    int port_ = 0;
    // The atomics are read or written outside mutex_ by the test thread, the acceptor or
    // connection threads; closed_ and longest_ below are touched only under mutex_.
    std::atomic<bool> stopping_ = false;
    std::atomic<int> accepted_ = 0;
    std::atomic<std::size_t> sent_ = 0;
    int closed_ = 0;
    std::chrono::milliseconds longest_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread acceptor_;
    // Appended only by the acceptor thread and joined only in the destructor, after that thread
    // has ended.
    std::vector<std::thread> connections_;
};

// An ordinary receiver that notes when each call arrived.
class TimedReceiver {
public:
    // The server picks a free loopback port, and the constructor spins until is_running so url()
    // can be handed out at once. Each call is stamped on arrival and answered 204.
    TimedReceiver() {
        server_.Post("/hook", [this](const httplib::Request&, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                arrivals_.push_back(Clock::now());
            }
            arrived_.notify_all();
            res.status = 204;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(5ms);
        }
    }
    // stop must come before join, since listen_after_bind blocks until the server is stopped.
    ~TimedReceiver() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hook"; }
    // Returns the earliest arrival, or nullopt when none came within limit; later arrivals are
    // kept but not reported.
    std::optional<Clock::time_point> first_arrival(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, limit, [&] { return !arrivals_.empty(); })) {
            return std::nullopt;
        }
        return arrivals_.front();
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Clock::time_point> arrivals_;
};

std::string loopback(int port, const std::string& path = "/hook") {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

class WebhookLimitsTest : public ::testing::Test {
protected:
    // The process id in the file name keeps separate test runs from sharing one hosts file.
    static void SetUpTestSuite() {
        hosts = std::filesystem::temp_directory_path() /
                ("korvel-webhook-hosts-" + std::to_string(::getpid()));
        // mixed.test lists one outward and one loopback address and the address test expects it
        // refused as loopback, so a single inward address among a name's addresses is enough to
        // refuse it. rebind.test starts on an outward address so it can be saved.
        write_hosts("203.0.113.7 rebind.test erp.example\n"
                    "10.1.2.3 private.test\n"
                    "203.0.113.8 mixed.test\n"
                    "127.0.0.1 mixed.test\n"
                    "fd12::1 unique.test\n");
        // The receivers listen on loopback, which only the explicit setting lets webhooks call.
        server = new TestServer({"--loopback-webhooks", "--webhook-hosts", hosts.string()});
        // One id token per user, kept in tokens by user name for the helpers.
        tokens = server->id_tokens({"tenant.admin", "bu.user", "second.admin"});
        // Each admin's first listed business unit becomes that admin's unit: unit_a for
        // tenant.admin, unit_b for second.admin.
        for (const auto& [user, unit] :
             {std::pair{"tenant.admin", &unit_a}, std::pair{"second.admin", &unit_b}}) {
            const auto listed = server->api("GET", "business-units", tokens[user]).body;
            *unit = listed["results"][0]["aggregate_id"];
        }
    }
    // The server is deleted before its hosts file is removed.
    static void TearDownTestSuite() {
        delete server;
        std::filesystem::remove(hosts);
    }
    // Replaces the whole file, so any name not written again is gone from it.
    static void write_hosts(const std::string& text) { std::ofstream(hosts) << text; }

    // The webhook subscribes only to invoice.created in the user's own unit; the raw answer is
    // returned so tests can check refusals.
    static Answer create(const std::string& url, const std::string& user = "tenant.admin") {
        const std::string& unit = user == "second.admin" ? unit_b : unit_a;
        return server->api("POST", "webhooks", tokens[user],
                           json{{"url", url},
                                {"business_unit_ids", {unit}},
                                {"event_names", {"invoice.created"}}});
    }
    // Returns an empty id when creation fails, after recording the failure.
    static std::string created(const std::string& url, const std::string& user = "tenant.admin") {
        const auto answer = create(url, user);
        EXPECT_EQ(answer.status, 201) << url << " " << answer.text;
        return answer.body.value("aggregate_id", "");
    }
    static void remove(const std::string& id, const std::string& user = "tenant.admin") {
        EXPECT_EQ(server->api("DELETE", "webhooks/" + id, tokens[user]).status, 204);
    }
    // ASSERT_EQ inside a void helper ends only the helper, not the calling test.
    static void submit(const std::string& name, const std::string& user = "tenant.admin") {
        const auto answer =
            server->api("POST", "v1/process-invoice", tokens[user],
                        json{{"base64file", fixtures::base64(fixtures::text_pdf({name}))},
                             {"file_name", name + ".pdf"},
                             {"business_unit_id", user == "second.admin" ? unit_b : unit_a}});
        ASSERT_EQ(answer.status, 201) << answer.text;
    }
    static json invocation(const std::string& webhook_id,
                           const std::string& user = "tenant.admin") {
        // Returns null json when the webhook has no invocation yet, which await_invocation treats
        // as not done.
        const auto list =
            server->api("GET", "webhook-invocations?limit=5&webhook_id=" + webhook_id, tokens[user])
                .body["results"];
        return list.empty() ? json() : list[0];
    }
    // Polls the webhook's newest invocation until `done` holds; null after a minute.
    template <class Done> static json await_invocation(const std::string& webhook_id, Done done) {
        // 600 polls 100 ms apart give the minute.
        for (int i = 0; i < 600; ++i) {
            const json found = invocation(webhook_id);
            if (!found.is_null() && done(found)) {
                return found;
            }
            std::this_thread::sleep_for(100ms);
        }
        return json();
    }

    static std::filesystem::path hosts;
    static TestServer* server;
    static std::map<std::string, std::string> tokens;
    static std::string unit_a;
    static std::string unit_b;
};
// Out-of-class definitions of the suite's shared statics; server stays null until SetUpTestSuite.
std::filesystem::path WebhookLimitsTest::hosts;
TestServer* WebhookLimitsTest::server = nullptr;
std::map<std::string, std::string> WebhookLimitsTest::tokens;
std::string WebhookLimitsTest::unit_a;
std::string WebhookLimitsTest::unit_b;

TEST_F(WebhookLimitsTest, AddressesThatLeadInwardAreRefusedAtSave) {
    struct Case {
        std::string url;
        std::string refusal; // empty: accepted
    };
    const std::vector<Case> cases = {
        {"https://169.254.169.254/latest/meta-data", "link-local"},
        {"https://10.0.0.1:8443/hook", "private"},
        {"https://172.16.5.4/", "private"},
        {"https://192.168.1.1/", "private"},
        {"https://100.64.0.1/", "private"},
        {"https://127.0.0.1/hook", "loopback"},
        {"https://[::1]:22/", "loopback"},
        {"https://2130706433/", "loopback"},
        {"https://0x7f.1/", "loopback"},
        {"https://localhost/hook", "loopback"},
        {"https://0.0.0.0/", "unspecified"},
        {"https://[::]/", "unspecified"},
        {"https://[::ffff:127.0.0.1]/hook", "IPv4-mapped"},
        {"https://[::ffff:7f00:1]/hook", "IPv4-mapped"},
        {"http://[::ffff:127.0.0.1]:9/hook", "IPv4-mapped"},
        {"https://[64:ff9b::a00:1]/", "IPv4-mapped"},
        {"https://[fe80::1]/", "link-local"},
        {"https://[fd00::1]/", "unique-local"},
        {"https://224.0.0.1/", "multicast"},
        {"https://[ff02::1]/", "multicast"},
        {"https://[2002:a00:1::]/", "private"},
        {"https://private.test/hook", "private"},
        {"https://unique.test/hook", "unique-local"},
        {"https://mixed.test/hook", "loopback"},
        {"https://unknown.test/hook", "cannot be resolved"},
        {"http://erp.example/hook", "https://"},
        {"https://erp.example/hook", ""},
        {"https://203.0.113.9:8443/hook", ""},
        {"http://127.0.0.1:9/hook", ""},
        {"http://localhost:9/hook", ""},
        {"http://[::1]:9/hook", ""},
    };
    for (const auto& c : cases) {
        // An empty refusal means the case expects 201; every other case must give 400 with the
        // refusal text in the message and the url field named in details.
        const auto answer = create(c.url);
        if (c.refusal.empty()) {
            EXPECT_EQ(answer.status, 201) << c.url << " " << answer.text;
            remove(answer.body.value("aggregate_id", "")); // never called
            continue;
        }
        EXPECT_EQ(answer.status, 400) << c.url;
        EXPECT_NE(answer.body.value("message", "").find(c.refusal), std::string::npos)
            << c.url << " " << answer.text;
        EXPECT_EQ(answer.body["details"]["field"], "url") << c.url;
    }
    // An edit is checked as a creation is.
    const std::string id = created("https://erp.example/hook");
    EXPECT_EQ(server
                  ->api("PATCH", "webhooks/" + id, tokens["tenant.admin"],
                        json{{"url", "https://10.0.0.1/hook"}})
                  .status,
              400);
    remove(id);
}

TEST_F(WebhookLimitsTest, LoopbackIsRefusedWithoutTheExplicitSetting) {
    // A second server without --loopback-webhooks but with the same hosts file, so only that
    // setting differs.
    TestServer plain({"--webhook-hosts", hosts.string()});
    const auto token = plain.id_token("tenant.admin");
    const auto units = plain.api("GET", "business-units", token).body["results"];
    // The service's own API, the very call the setting exists to keep away.
    const auto answer = plain.api("POST", "webhooks", token,
                                  json{{"url", plain.origin() + "/api/tenant"},
                                       {"business_unit_ids", {units[0]["aggregate_id"]}}});
    EXPECT_EQ(answer.status, 400) << answer.text;
    EXPECT_NE(answer.text.find("loopback"), std::string::npos) << answer.text;
}

TEST_F(WebhookLimitsTest, ANameThatResolvesInwardAtDeliveryIsNotCalled) {
    // A silent listener records connections and answers nothing, so any connection at all would
    // show in accepted().
    RawReceiver listener(RawReceiver::Kind::silent);
    const std::string id =
        created("https://rebind.test:" + std::to_string(listener.port()) + "/hook");
    // Saved while the name led outward; by the time of the call it leads to loopback.
    write_hosts("127.0.0.1 rebind.test\n");
    // The submission is made after the hosts rewrite, so the name resolves to loopback when the
    // delivery runs.
    submit("Rebound");
    const json failed =
        await_invocation(id, [](const json& i) { return i["number_of_invocations"] >= 1; });
    ASSERT_FALSE(failed.is_null());
    EXPECT_EQ(failed["successful"], false);
    // A refusal at delivery time is recorded as a failed invocation with no response code.
    EXPECT_EQ(failed["last_error"], "address not allowed");
    EXPECT_EQ(failed["last_response_code"], nullptr);
    // Zero connections shows the address was refused before any connect, not after.
    EXPECT_EQ(listener.accepted(), 0);
    remove(id);
}

TEST_F(WebhookLimitsTest, SlowAndFloodingReceiversHoldUpNoOtherTenant) {
    RawReceiver first_trickle(RawReceiver::Kind::trickle);
    RawReceiver second_trickle(RawReceiver::Kind::trickle);
    RawReceiver flood(RawReceiver::Kind::flood);
    TimedReceiver other_tenant;
    // All three slow webhooks belong to tenant.admin, so a single submission sends a call to each.
    const std::vector<std::string> slow = {created(loopback(first_trickle.port())),
                                           created(loopback(second_trickle.port())),
                                           created(loopback(flood.port()))};
    // The other tenant's webhook goes to second.admin's unit and to a receiver that answers at
    // once.
    const std::string theirs = created(other_tenant.url(), "second.admin");

    submit("Slow receivers");
    // Once both trickles have a connection, tenant A's deliveries are in progress and held.
    ASSERT_TRUE(first_trickle.await(1, false));
    ASSERT_TRUE(second_trickle.await(1, false));
    // While tenant A's receivers hold their calls, tenant B's document is delivered promptly.
    const auto due = Clock::now();
    submit("Other tenant", "second.admin");
    const auto arrived = other_tenant.first_arrival(60s);
    ASSERT_TRUE(arrived.has_value());
    // Measured from just before the second submission, so the bound covers processing and delivery
    // of tenant B's document.
    EXPECT_LT(*arrived - due, 2s);

    // The flood is cut off at the header cap and is no delivery; the trickles end at the
    // deadline of the whole call though every read gets a byte well within any read timeout.
    ASSERT_TRUE(flood.await(1, true));
    const json flooded =
        await_invocation(slow[2], [](const json& i) { return i["number_of_invocations"] >= 1; });
    EXPECT_EQ(flooded["successful"], false);
    EXPECT_EQ(flooded["last_error"], "answer too large");
    EXPECT_EQ(flooded["last_response_code"], nullptr);
    ASSERT_TRUE(first_trickle.await(1, true));
    ASSERT_TRUE(second_trickle.await(1, true));
    // Each trickle would keep a connection open for up to 60 seconds, so a hold under 15 s shows
    // the caller ended the call itself.
    EXPECT_LT(first_trickle.longest_held(), 15s);
    EXPECT_LT(second_trickle.longest_held(), 15s);
    const json trickled =
        await_invocation(slow[0], [](const json& i) { return i["number_of_invocations"] >= 1; });
    EXPECT_EQ(trickled["successful"], false);
    // A generic kind only: nothing tells a timeout from a refused or broken connection.
    EXPECT_EQ(trickled["last_error"], "no answer");

    // Retried on request, the flood grows the service by no more than a little.
    const long before = resident_kib();
    const std::size_t sent_before = flood.bytes_sent();
    ASSERT_EQ(
        server
            ->api("POST",
                  "webhook-invocations/" + flooded["aggregate_id"].get<std::string>() + "/retry",
                  tokens["tenant.admin"])
            .status,
        202);
    // Two closed connections means the retry's connection has been closed too.
    ASSERT_TRUE(flood.await(2, true));
    EXPECT_LT(resident_kib() - before, 10 * 1024);
    // More than 16 KiB written shows the retry faced a real flood, so the memory bound above was
    // met against one.
    EXPECT_GT(flood.bytes_sent() - sent_before, 16u * 1024); // it did flood, past the cap

    for (const auto& id : slow) {
        remove(id);
    }
    remove(theirs, "second.admin");
}

TEST_F(WebhookLimitsTest, ARetryIsAnsweredAtOnceAndItsOutcomeShowsOnTheInvocation) {
    RawReceiver trickle(RawReceiver::Kind::trickle);
    // A trickle receiver keeps each attempt open until the caller's deadline, so an attempt takes
    // far longer than the answer to a retry.
    const std::string id = created(loopback(trickle.port()));
    submit("Retried");
    const json first =
        await_invocation(id, [](const json& i) { return i["number_of_invocations"] >= 1; });
    ASSERT_FALSE(first.is_null());

    // The time is taken around the API call only, not around the attempt it starts.
    const auto asked = Clock::now();
    const auto answer = server->api(
        "POST", "webhook-invocations/" + first["aggregate_id"].get<std::string>() + "/retry",
        tokens["tenant.admin"]);
    const auto took = Clock::now() - asked;
    EXPECT_EQ(answer.status, 202) << answer.text;
    // The attempt itself holds the receiver for the whole deadline; the answer does not wait.
    EXPECT_LT(took, 100ms);
    // Read right after the 202, the count is still 1: the retried attempt is not yet recorded.
    EXPECT_EQ(invocation(id)["number_of_invocations"], 1);
    const json second =
        await_invocation(id, [](const json& i) { return i["number_of_invocations"] >= 2; });
    ASSERT_FALSE(second.is_null());
    EXPECT_EQ(second["successful"], false);
    EXPECT_EQ(second["last_error"], "no answer");
    // At least two connections: the first delivery's and the retry's.
    EXPECT_GE(trickle.accepted(), 2);
    remove(id);
}

} // namespace
