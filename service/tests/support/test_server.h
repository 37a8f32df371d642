#pragma once

#include "app/app.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace korvel::testing {

using nlohmann::json;

struct Answer {
    int status = 0;
    json body;
    std::string text;
    httplib::Headers headers;
};

// The service in this process on a free port, with an in-memory database and the demo organisation.
class TestServer {
public:
    // `extra_arguments` follow the test server's own command line; `local_settings` are laid
    // over the settings file's `localService`.
    explicit TestServer(const std::vector<std::string>& extra_arguments = {},
                        const json& local_settings = json::object());
    ~TestServer();

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::string& client_id() const { return client_id_; }
    // The folder the server's mail goes to.
    const std::filesystem::path& mailbox() const { return mailbox_; }
    // The mail drop folder the server reads, every few milliseconds.
    const std::filesystem::path& inbox() const { return inbox_; }
    app::App& app() { return *app_; }

    // A call of the user-pool endpoint.
    Answer identity(const std::string& operation, const json& request);
    // A call of the service API under /api with an optional bearer token and extra headers.
    Answer api(const std::string& method, const std::string& path, const std::string& token = "",
               const std::optional<json>& body = std::nullopt,
               const httplib::Headers& headers = {});
    Answer raw(const std::string& method, const std::string& path, const std::string& body,
               const std::string& content_type, const httplib::Headers& headers = {});

    // ID token of a demo user (password from the demo file).
    std::string id_token(const std::string& user);
    // ID tokens of several demo users, by name.
    std::map<std::string, std::string> id_tokens(const std::vector<std::string>& users);
    json sign_in(const std::string& user, const std::string& password);
    static std::string demo_password(const std::string& user);
    // The last code mailed to `email` of `kind`.
    std::string mailed_code(const std::string& email, const std::string& kind);

private:
    std::filesystem::path mailbox_;
    std::filesystem::path inbox_;
    std::unique_ptr<app::App> app_;
    std::thread thread_;
    int port_ = 0;
    std::string client_id_;
};

} // namespace korvel::testing
