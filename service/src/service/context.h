#pragma once

#include "service/secret_box.h"
#include "service/token_service.h"
#include "store/database.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace korvel::service {

struct Settings {
    std::string origin; // http://127.0.0.1:<port>
    std::string user_pool_id;
    std::string client_id;
    std::vector<std::string> sign_in_redirects;
    std::vector<std::string> sign_out_redirects;
    std::vector<std::string> cors_origins;
    std::string service_mail_domain;
    std::string crash_public_key;
    int crash_project_id = 0;
    std::filesystem::path releases_dir;
    bool test_endpoints = false;
};

// Mail the service would send. The local service has no mail server: each message goes to the
// service log (the developer's inbox) and, for the tests, stays here.
class Outbox {
public:
    void send(const std::string& to, const std::string& kind, const std::string& secret);
    nlohmann::json messages() const;

private:
    mutable std::mutex mutex_;
    nlohmann::json messages_ = nlohmann::json::array();
};

struct Context {
    store::Database& db;
    TokenService& tokens;
    SecretBox& secrets;
    const Settings& settings;
    Outbox& outbox;
};

} // namespace korvel::service
