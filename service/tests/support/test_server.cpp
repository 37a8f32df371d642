/*
 * Runs the whole service inside the test process on a free port, with HTTP helpers for the tests.
 * The constructor builds a command line with an in-memory database, test endpoints and fresh mail
 * folders, parses it into options, binds, starts run() on a thread and polls the user pool's
 * jwks.json path until it answers. The destructor stops the app, joins the thread and removes both
 * folders. raw sends every request; identity and api wrap it, and sign_in, id_token and
 * mailed_code build on them with the demo file and the test mail endpoint.
 */
#include "support/test_server.h"

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace korvel::testing {

TestServer::TestServer(const std::vector<std::string>& extra_arguments,
                       const json& local_settings) {
    // One counter shared by every TestServer in the process, so servers of one run get distinct
    // mailboxes: the first is korvel-test-mailbox-<pid>-1.
    static std::atomic<int> servers = 0;
    mailbox_ =
        std::filesystem::temp_directory_path() /
        ("korvel-test-mailbox-" + std::to_string(::getpid()) + "-" + std::to_string(++servers));
    std::filesystem::remove_all(mailbox_);
    // The inbox is the mailbox path with "-inbox" appended, a sibling folder rather than one
    // inside it; both are cleared of what an earlier run left.
    inbox_ = mailbox_.string() + "-inbox";
    std::filesystem::remove_all(inbox_);
    std::vector<std::string> arguments = {
        "korvel-service", "--port",           "0",
        "--memory",       "--test-endpoints", "--demo-file",
        KORVEL_DEMO_FILE, "--releases-dir",   "/tmp/korvel-test-releases",
        "--mailbox",      mailbox_.string(),  "--inbox",
        inbox_.string()};
    arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    auto options =
        app::parse_options(static_cast<int>(argv.size()), argv.data(), KORVEL_TEST_CONFIG);
    // A 50-millisecond inbox poll overrides the settings file, and `local_settings` is merged
    // after it, so a test can still set its own.
    options.config["localService"]["inboxPollMilliseconds"] = 50;
    options.config["localService"].update(local_settings);
    client_id_ = options.config["identity"]["userPoolClientId"];
    app_ = std::make_unique<app::App>(options);
    // bind returns the port chosen for port 0 before run starts, so port_ is known before the
    // thread begins.
    port_ = app_->bind();
    thread_ = std::thread([this] { app_->run(); });
    httplib::Client client("127.0.0.1", port_);
    // Up to 200 tries 10 milliseconds apart; any answer, even an error status, counts as started,
    // and only no answer at all tries again.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (auto res =
                client.Get("/" + options.config["identity"]["userPoolId"].get<std::string>() +
                           "/.well-known/jwks.json")) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the test server did not start");
}

TestServer::~TestServer() {
    app_->stop();
    thread_.join();
    std::filesystem::remove_all(mailbox_);
    std::filesystem::remove_all(inbox_);
}

Answer TestServer::raw(const std::string& method, const std::string& path, const std::string& body,
                       const std::string& content_type, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", port_);
    // Each request waits up to 30 seconds for an answer.
    client.set_read_timeout(30);
    auto send = [&]() {
        if (method == "GET") {
            return client.Get(path, headers);
        }
        if (method == "OPTIONS") {
            return client.Options(path, headers);
        }
        if (method == "DELETE") {
            return client.Delete(path, headers);
        }
        if (method == "POST") {
            return client.Post(path, headers, body, content_type);
        }
        if (method == "PATCH") {
            return client.Patch(path, headers, body, content_type);
        }
        // Any other method name, unknown ones included, is sent as PUT.
        return client.Put(path, headers, body, content_type);
    };
    auto res = send();
    if (!res) {
        throw std::runtime_error("no answer to " + method + " " + path);
    }
    // The body is parsed with exceptions off, so a non-JSON answer gives a discarded JSON value in
    // body while text keeps the raw answer.
    Answer answer{res->status, json::parse(res->body, nullptr, false), res->body, res->headers};
    return answer;
}

Answer TestServer::identity(const std::string& operation, const json& request) {
    return raw("POST", "/", request.dump(), "application/x-amz-json-1.1",
               {{"X-Amz-Target", "AWSCognitoIdentityProviderService." + operation}});
}

Answer TestServer::api(const std::string& method, const std::string& path, const std::string& token,
                       const std::optional<json>& body, const httplib::Headers& extra) {
    httplib::Headers headers = extra;
    // An empty token sends no Authorization header, for calls made signed out.
    if (!token.empty()) {
        headers.emplace("Authorization", "Bearer " + token);
    }
    // With no body an empty string is sent, still labelled application/json.
    return raw(method, "/api/" + path, body ? body->dump() : "", "application/json", headers);
}

std::string TestServer::demo_password(const std::string& user) {
    // Reads the demo file on every call and returns the password of the first user with that name
    // across the tenants.
    std::ifstream in(KORVEL_DEMO_FILE);
    const json demo = json::parse(in);
    for (const auto& tenant : demo["tenants"]) {
        for (const auto& u : tenant["users"]) {
            if (u["name"] == user) {
                return u["password"];
            }
        }
    }
    throw std::invalid_argument("no demo user " + user);
}

json TestServer::sign_in(const std::string& user, const std::string& password) {
    return identity("InitiateAuth",
                    {{"AuthFlow", "USER_PASSWORD_AUTH"},
                     {"ClientId", client_id_},
                     {"AuthParameters", {{"USERNAME", user}, {"PASSWORD", password}}}})
        .body;
}

std::string TestServer::id_token(const std::string& user) {
    const json answer = sign_in(user, demo_password(user));
    // at() throws when the sign-in answer has no AuthenticationResult, instead of yielding an
    // empty token.
    return answer.at("AuthenticationResult").at("IdToken");
}

std::map<std::string, std::string> TestServer::id_tokens(const std::vector<std::string>& users) {
    std::map<std::string, std::string> tokens;
    for (const auto& user : users) {
        tokens[user] = id_token(user);
    }
    return tokens;
}

std::string TestServer::mailed_code(const std::string& email, const std::string& kind) {
    // The email goes into the query string exactly as given.
    const auto answer = raw("GET", "/__test__/codes?email=" + email, "", "");
    std::string code;
    for (const auto& message : answer.body["results"]) {
        // Later messages of the kind overwrite earlier ones, so the last in the list wins; with
        // none, the code stays empty.
        if (message["kind"] == kind) {
            code = message["code"];
        }
    }
    return code;
}

} // namespace korvel::testing
