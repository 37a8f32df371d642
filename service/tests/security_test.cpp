/*
 * Drives one shared test service with requests it must refuse: foreign hosts and origins, wrong
 * content types, malformed UTF-8, deeply nested JSON, crafted crash envelopes and oversized
 * request heads. Each case checks the exact status, and most tests end by confirming a plain
 * request still answers 200. SecurityTest starts the service once for the suite, and most cases go
 * through its raw call so headers and content types can be set freely. Other checks inspect what
 * reaches stderr, the mailbox folder and a data folder. The head-size test measures this process's
 * own peak resident memory around each exchange.
 */
#include "support/process_memory.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using korvel::testing::peak_resident_kib;
using korvel::testing::TestServer;
using nlohmann::json;

namespace {

// What one request from outside may try; every case must be refused cleanly and quickly, and the
// service must keep answering afterwards.
class SecurityTest : public ::testing::Test {
protected:
    // One server serves every test in the suite: it is created before the first test and deleted
    // after the last, so all tests share it and whatever it keeps between requests.
    static void SetUpTestSuite() { server = new TestServer(); }
    static void TearDownTestSuite() { delete server; }
    static TestServer* server;

    // Gives depth opening brackets followed by as many closing ones, a valid JSON array nested
    // depth levels deep; for example, nested(3) is "[[[]]]".
    static std::string nested(int depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    }
    // A plain validation request that still answers 200 shows that the inputs sent before it did
    // not crash or wedge the service.
    void expect_still_serving() {
        EXPECT_EQ(server->api("GET", "users/validate-vat-id?vat_id=12345679").status, 200);
    }
};
TestServer* SecurityTest::server = nullptr;

TEST_F(SecurityTest, RequestsFromOtherHostsOriginsAndForms) {
    const std::string port = std::to_string(server->port());
    const std::string vat = "/api/users/validate-vat-id?vat_id=12345679";
    struct Case {
        const char* what;
        std::string method;
        std::string path;
        httplib::Headers headers;
        std::string content_type;
        int status;
    };
    // Each case differs from a plain call only in Host, Origin, content type or query bytes, so
    // the status shows which check fired. A Host naming another name or port gets 421. An Origin
    // other than the client and desktop ones gets 403. Form and text bodies get 415, and query
    // text that is not valid UTF-8 gets 400.
    const Case cases[] = {
        {"own loopback address", "GET", vat, {}, "", 200},
        {"localhost name", "GET", vat, {{"Host", "localhost:" + port}}, "", 200},
        {"rebound name", "GET", vat, {{"Host", "attacker.example:" + port}}, "", 421},
        {"another port", "GET", vat, {{"Host", "127.0.0.1:1"}}, "", 421},
        {"client origin", "GET", vat, {{"Origin", "http://127.0.0.1:8080"}}, "", 200},
        {"desktop origin", "GET", vat, {{"Origin", "korvel://app"}}, "", 200},
        {"other site", "GET", vat, {{"Origin", "https://attacker.example"}}, "", 403},
        {"opaque origin", "GET", vat, {{"Origin", "null"}}, "", 403},
        {"other site on the identity endpoint",
         "POST",
         "/",
         {{"Origin", "https://attacker.example"}},
         "application/x-amz-json-1.1",
         403},
        {"form post to the API",
         "POST",
         "/api/users/confirm-sign-up",
         {},
         "application/x-www-form-urlencoded",
         415},
        {"text post to the API", "POST", "/api/users/confirm-sign-up", {}, "text/plain", 415},
        {"JSON with a charset",
         "POST",
         "/api/users/confirm-sign-up",
         {},
         "application/json; charset=utf-8",
         400},
        {"query that is not UTF-8",
         "GET",
         "/api/tenant/provider-login?email=a%FF@b.si",
         {},
         "",
         400},
        {"cut UTF-8 in the query", "GET", "/api/tenant/provider-login?email=%C5@b.si", {}, "", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // POST cases carry an empty JSON object, so the body itself is well formed. A 400 for the
        // charset case therefore means that content type passed the type check, where form and
        // text types stop at 415.
        const std::string body = c.method == "POST" ? "{}" : "";
        EXPECT_EQ(server->raw(c.method, c.path, body, c.content_type, c.headers).status, c.status);
    }
}

// Calls without a body (reject, put-to-waiting-review, …) carry no type, and a refusal must reach
// the client page readable, not as an opaque cross-origin failure.
TEST_F(SecurityTest, BodilessCallsPassAndRefusalsCarryTheCrossOriginHeaders) {
    httplib::Client client("127.0.0.1", server->port());
    const httplib::Headers from_client = {{"Origin", "http://127.0.0.1:8080"}};
    // This is an empty body with an empty content type. Only 415 is ruled out, since the empty
    // body may still fail for other reasons.
    const auto bodiless = client.Post("/api/users/confirm-sign-up", from_client, "", "");
    ASSERT_TRUE(bodiless);
    EXPECT_NE(bodiless->status, 415);

    const auto refused = client.Post("/api/users/confirm-sign-up", from_client, "a=b",
                                     "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 415);
    // The refusal must echo the client's origin so a browser page can read the 415 instead of
    // seeing a blocked response.
    EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:8080");
}

TEST_F(SecurityTest, DeeplyNestedJsonIsRefusedEverywhere) {
    // At 100,000 levels, the nesting is shared by every case below, each placing it where its own
    // parser reads.
    const std::string deep = nested(100000);
    const std::string deep_body = R"({"vat_id": )" + deep + "}";
    const std::string envelope_path =
        "/crash-reports/api/1/envelope/?sentry_key=k0rve1loca1pub1ickey";
    // A token whose header (read before its signature) nests deeply.
    std::string header_b64;
    {
        // This is the URL-safe base64 alphabet. No padding is added, as in token segments.
        static const char* alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        const std::string header = nested(2000);
        // Three bytes become four characters, and a final chunk of one or two bytes yields
        // chunk.size()+1 characters. For example, the 4,000-byte header is 1,333 full chunks plus
        // one byte, giving 1,333*4+2 = 5,334 characters.
        for (std::size_t i = 0; i < header.size(); i += 3) {
            const std::string chunk = header.substr(i, 3);
            const unsigned value =
                (static_cast<unsigned char>(chunk[0]) << 16) |
                (chunk.size() > 1 ? static_cast<unsigned char>(chunk[1]) << 8 : 0) |
                (chunk.size() > 2 ? static_cast<unsigned char>(chunk[2]) : 0);
            for (std::size_t k = 0; k < chunk.size() + 1; ++k) {
                // This takes six bits at a time from the top of the 24-bit value, shifting by 18,
                // 12, 6 and 0 for k = 0 to 3.
                header_b64.push_back(alphabet[(value >> (18 - 6 * k)) & 63]);
            }
        }
    }
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        std::string content_type;
        httplib::Headers headers;
        int status;
        std::string says;
    };
    // Each case also names a code the answer text must contain, showing that the refusal came from
    // that route's own reading of the body or token.
    const Case cases[] = {
        {"API body", "/api/users/sign-up", deep_body, "application/json", {}, 400, "INVALID_JSON"},
        {"identity endpoint",
         "/",
         R"({"ClientId": )" + deep + "}",
         "application/x-amz-json-1.1",
         {{"X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"}},
         400,
         "SerializationException"},
        {"crash envelope header",
         envelope_path,
         deep + "\n",
         "text/plain",
         {},
         400,
         "INVALID_ENVELOPE"},
        {"crash event",
         envelope_path,
         "{}\n{\"type\":\"event\"}\n" + deep + "\n",
         "text/plain",
         {},
         400,
         "INVALID_ENVELOPE"},
        {"token header",
         "/api/logs",
         R"({"messages": []})",
         "application/json",
         {{"Authorization", "Bearer " + header_b64 + ".e30.c2ln"}},
         401,
         "UNAUTHORIZED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = server->raw("POST", c.path, c.body, c.content_type, c.headers);
        // Only the first 200 characters go into a failure message, since an echoed body could
        // repeat the whole nested input.
        EXPECT_EQ(answer.status, c.status) << answer.text.substr(0, 200);
        EXPECT_NE(answer.text.find(c.says), std::string::npos) << answer.text.substr(0, 200);
    }
    // At the limit the body is read and refused for its content, not for its depth.
    EXPECT_EQ(
        server->api("POST", "users/sign-up", "", json::parse(R"({"vat_id": )" + nested(63) + "}"))
            .body["code"],
        "VALIDATION_ERROR");
    expect_still_serving();
}

// Each envelope is a header line followed by items: an item header whose length field says how
// many payload bytes follow, then the payload.
TEST_F(SecurityTest, CrashEnvelopesAreReadWithinTheirBody) {
    const std::string path = "/crash-reports/api/1/envelope/?sentry_key=k0rve1loca1pub1ickey";
    const std::string event = R"({"event_id":"e1","message":"boom"})";
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int status;
    };
    // Each length is added to the payload's offset. For 18446744073709551600, the sum modulo 2^64
    // is the offset minus 16, which points before the payload. The value 2^64-1 likewise wraps,
    // 1000 runs past the end of the body, and -5 is negative. Each must give 400, while values of
    // the wrong type in the envelope header are tolerated.
    const Case cases[] = {
        {"well-formed", path,
         "{}\n{\"type\":\"event\",\"length\":" + std::to_string(event.size()) + "}\n" + event, 200},
        {"length near 2^64", path,
         "{}\n{\"type\":\"event\",\"length\":18446744073709551615}\n" + event, 400},
        {"length that wraps past the start", path,
         "{}\n{\"type\":\"event\",\"length\":18446744073709551600}\nxxxxxxxxxxxxxxxxxxxxxxxx", 400},
        {"length beyond the body", path, "{}\n{\"type\":\"event\",\"length\":1000}\n" + event, 400},
        {"negative length", path, "{}\n{\"type\":\"event\",\"length\":-5}\n" + event, 400},
        {"text where the key's value should be", path, "{\"dsn\":[1],\"event_id\":{}}\n", 200},
        {"too many items", path,
         [] {
             // This builds 1,000 attachment items of one byte each. Every item is well formed, so
             // only their count can cause the 400.
             std::string body = "{}\n";
             for (int i = 0; i < 1000; ++i) {
                 body += "{\"type\":\"attachment\",\"length\":1}\nx\n";
             }
             return body;
         }(),
         400},
        // Who sends is settled before a byte of the items is read.
        {"wrong key", "/crash-reports/api/1/envelope/?sentry_key=wrong",
         "{}\n{\"type\":\"event\",\"length\":18446744073709551615}\n", 401},
        {"wrong project", "/crash-reports/api/2/envelope/?sentry_key=k0rve1loca1pub1ickey",
         "{}\n{\"type\":\"event\",\"length\":18446744073709551615}\n", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every body is sent as text/plain. The envelope route accepts it, although text posts to
        // the API get 415.
        EXPECT_EQ(server->raw("POST", c.path, c.body, "text/plain").status, c.status);
    }
    expect_still_serving();
}

TEST_F(SecurityTest, NonAsciiAddressesInTheIdentityPath) {
    struct Case {
        const char* what;
        std::string body;
        int status;
        std::string destination;
    };
    // The client id comes from the server itself, so the requests reach the forgot-password
    // handling rather than failing on the client.
    const std::string client = "\"ClientId\":\"" + server->client_id() + "\"";
    // The expected destination keeps the first whole character of the local part and of the
    // domain, each followed by "***", so a multi-byte first character must come through unsplit. A
    // lone lead byte with nothing after it is refused with 400.
    const Case cases[] = {
        {"unknown address starting with a two-byte letter",
         "{" + client + ",\"Username\":\"\xC5\xBEiga@\xC5\xA1ola.si\"}", 200,
         "\xC5\xBE***@\xC5\xA1***"},
        {"four-byte character first", "{" + client + ",\"Username\":\"\xF0\x9F\x98\x80@x.si\"}",
         200, "\xF0\x9F\x98\x80***@x***"},
        {"not UTF-8", "{" + client + ",\"Username\":\"\xC5@x.si\"}", 400, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer =
            server->raw("POST", "/", c.body, "application/x-amz-json-1.1",
                        {{"X-Amz-Target", "AWSCognitoIdentityProviderService.ForgotPassword"}});
        EXPECT_EQ(answer.status, c.status) << answer.text;
        // Refused answers carry no delivery details, so the destination is checked only on
        // success.
        if (c.status == 200) {
            EXPECT_EQ(answer.body["CodeDeliveryDetails"]["Destination"], c.destination);
        }
    }
}

TEST_F(SecurityTest, MailedSecretsGoToTheMailboxNotTheLog) {
    const std::string token = server->id_token("tenant.admin");
    ::testing::internal::CaptureStderr();
    // Creating a user mails a temporary password, and ForgotPassword for bu.user mails a reset
    // code. Both calls happen while stderr is captured.
    const auto created = server->api("POST", "users", token,
                                     json{{"name", "mailbox.clerk"},
                                          {"email", "mailbox.clerk@demo.korvel.example"},
                                          {"role", "BU_USER"}});
    server->identity("ForgotPassword",
                     {{"ClientId", server->client_id()}, {"Username", "bu.user"}});
    // Capture ends before any ASSERT, so a failing assertion cannot return while stderr is still
    // captured.
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(created.status, 201);
    const std::string password =
        server->mailed_code("mailbox.clerk@demo.korvel.example", "temporary_password");
    const std::string code = server->mailed_code("bu.user@demo.korvel.example", "reset_password");
    ASSERT_FALSE(password.empty());
    ASSERT_FALSE(code.empty());
    // The log must show that mail went out, so an empty log cannot pass the secret checks below.
    EXPECT_NE(log.find("Mail sent"), std::string::npos);
    for (const auto& secret : {password, code}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds a mailed secret";
        bool delivered = false;
        // Every message file holding the secret must grant no permissions to others.
        for (const auto& file : std::filesystem::directory_iterator(server->mailbox())) {
            std::ifstream in(file.path());
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            if (text.find(secret) != std::string::npos) {
                delivered = true;
                EXPECT_EQ(file.status().permissions() & std::filesystem::perms::others_all,
                          std::filesystem::perms::none);
            }
        }
        EXPECT_TRUE(delivered) << "no message file holds the secret";
    }
}

// The keys a data folder keeps: owner-only from the moment they exist, and never written through
// a link someone planted where a key would go.
TEST(SecretFiles, AreCreatedOwnerOnlyAndNeverThroughALink) {
    // Using the process id keeps concurrent runs apart, and remove_all clears anything left by an
    // earlier run with the same id.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("korvel-secret-files-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    // The argv pointers point into arguments, which live until parse_options returns. Port 0 lets
    // the system pick any free port.
    auto options_for = [](const std::filesystem::path& data) {
        std::vector<std::string> arguments = {"korvel-service", "--port",      "0",
                                              "--data-dir",     data.string(), "--demo-file",
                                              "/nonexistent"};
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        return korvel::app::parse_options(static_cast<int>(argv.size()), argv.data(),
                                          KORVEL_TEST_CONFIG);
    };
    // With no umask at all, only the mode given at creation keeps others out.
    const mode_t umask_before = ::umask(0);
    {
        // The app is destroyed at the end of this scope, before the folder's key files are
        // inspected.
        korvel::app::App app(options_for(folder / "data"));
        app.bind();
    }
    std::filesystem::create_directories(folder / "planted");
    // A dangling link stands where secrets.key would be created. Following it would create
    // "elsewhere".
    std::filesystem::create_symlink(folder / "elsewhere", folder / "planted" / "secrets.key");
    // Construction alone must throw. The umask is still 0 here, so any file it did create would
    // rely only on its creation mode.
    EXPECT_THROW(korvel::app::App{options_for(folder / "planted")}, std::runtime_error);
    ::umask(umask_before);

    // Each key must be exactly owner read and write, although it was created while the umask was
    // 0.
    for (const char* name : {"secrets.key", "token-signing-key.pem", "file-address.key"}) {
        const auto path = folder / "data" / name;
        ASSERT_TRUE(std::filesystem::exists(path)) << name;
        EXPECT_EQ(std::filesystem::status(path).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << name;
    }
    // That the link's target does not exist shows the link was not followed.
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// Sends `text` on a connection of its own (from a thread, as a client that does not read until
// it has sent everything) and answers all the service sent back until it closed.
std::string exchange(int port, const std::string& text) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // This text holds no status line, so the caller collects no statuses and the case fails.
        return "no connection";
    }
    // Ten-second timeouts on receive and send make a stalled service fail the case instead of
    // hanging the test.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // Sending on a thread while this one reads lets the service answer and close mid-request.
    // Taking turns could block on a full buffer with nobody reading.
    std::thread sender([&] {
        std::size_t sent = 0;
        while (sent < text.size()) {
            // MSG_NOSIGNAL turns a send on a connection the service has closed into an error
            // return, instead of SIGPIPE ending the test process.
            const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return; // the service closed its side
            }
            sent += static_cast<std::size_t>(n);
        }
    });
    std::string answer;
    char buffer[4096];
    // Reading stops at close (0), on an error or at the timeout (negative), so answer holds
    // everything received until then.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    sender.join();
    ::close(fd);
    return answer;
}

} // namespace

TEST_F(SecurityTest, RequestHeadsPastTheLimitsAreRefusedBeforeTheyAreHeld) {
    const std::string port = std::to_string(server->port());
    // Each filler line is padded toward line_bytes before its CRLF. For example, "X-Filler-0: " is
    // 12 bytes, so with 20 it gets 8 'v'. A name longer than line_bytes still gets one 'v'.
    const auto head = [&](std::size_t lines, std::size_t line_bytes, const std::string& close) {
        std::string text = "GET /api/users/validate-vat-id?vat_id=12345679 HTTP/1.1\r\nHost: "
                           "127.0.0.1:" +
                           port + "\r\nConnection: " + close + "\r\n";
        for (std::size_t i = 0; i < lines; ++i) {
            const std::string name = "X-Filler-" + std::to_string(i) + ": ";
            text += name +
                    std::string(line_bytes > name.size() ? line_bytes - name.size() : 1, 'v') +
                    "\r\n";
        }
        return text + "\r\n";
    };
    // The body is 200 KiB of bare newlines. Read as head lines it would be about 200,000 empty
    // lines, so a 400 rather than 431 shows the body is not counted as head.
    std::string body_of_lines(200 * 1024, '\n');
    const std::string post =
        "POST /api/users/confirm-sign-up HTTP/1.1\r\nHost: 127.0.0.1:" + port +
        "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
        std::to_string(body_of_lines.size()) + "\r\n\r\n" + body_of_lines;
    struct Case {
        const char* what;
        std::string request;
        std::vector<std::string> statuses; // of the answers on the connection, in order
    };
    // With Host and Connection, head(98, ...) sends 100 header lines and passes, while head(99,
    // ...) sends 101 and gets 431. Thirty lines of 2 KiB, about 60 KiB in all, pass where one 70
    // KiB line does not. The keep-alive case sends 180 fillers split over two requests.
    const Case cases[] = {
        {"100,000 header lines", head(100000, 60, "close"), {"431"}},
        {"one line past the count", head(99, 20, "close"), {"431"}},
        {"up to the count", head(98, 20, "close"), {"200"}},
        {"one header of 70 KiB", head(1, 70 * 1024, "close"), {"431"}},
        {"60 KiB in all", head(30, 2048, "close"), {"200"}},
        {"each request on a kept connection counted on its own",
         head(90, 20, "keep-alive") + head(90, 20, "close"),
         {"200", "200"}},
        {"a body of many lines is no head", post, {"400"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The peak is measured from here (writing 5 to clear_refs resets it).
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = peak_resident_kib();
        const std::string answer = exchange(server->port(), c.request);
        // Peak memory may grow by less than 10 MiB per exchange, so an oversized head must be
        // refused as it arrives, not buffered whole.
        EXPECT_LT(peak_resident_kib() - before, 10 * 1024);
        std::vector<std::string> statuses;
        // This collects the three digits after each "HTTP/1.1 " (9 characters), so two answers on
        // one connection give two entries, in order.
        for (auto at = answer.find("HTTP/1.1 "); at != std::string::npos;
             at = answer.find("HTTP/1.1 ", at + 1)) {
            statuses.push_back(answer.substr(at + 9, 3));
        }
        EXPECT_EQ(statuses, c.statuses) << answer.substr(0, 300);
        // A size refusal must also name its reason in the body.
        if (c.statuses.front() == "431") {
            EXPECT_NE(answer.find("REQUEST_HEADER_FIELDS_TOO_LARGE"), std::string::npos);
        }
    }
    expect_still_serving();
}
