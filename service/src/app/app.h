#pragma once

#include "app/options.h"
#include "controller/header_limited_server.h"
#include "controller/request_recorder.h"
#include "controller/webhook_client.h"
#include "service/services.h"
#include "standins/standins.h"

#include <httplib.h>

#include <filesystem>
#include <memory>

namespace korvel::app {

// The whole service on 127.0.0.1: storage, keys, services and routes.
class App {
public:
    explicit App(const Options& options);
    ~App();

    // Binds; with port 0 a free port is chosen. Returns the port.
    int bind();
    // Serves until stop(); in-flight requests finish before it returns.
    void run();
    void stop();
    int port() const { return port_; }
    const service::Settings& settings() const { return settings_; }
    service::Services& services() { return *services_; }

private:
    void add_cross_origin_rules();

    Options options_;
    int port_ = 0;
    service::Settings settings_;
    std::unique_ptr<store::Database> db_;
    std::unique_ptr<service::TokenService> tokens_;
    std::unique_ptr<service::SecretBox> secrets_;
    std::unique_ptr<service::Context> context_;
    std::filesystem::path files_dir_;
    bool temporary_files_ = false;
    std::unique_ptr<standins::StandIns> standins_;
    std::unique_ptr<service::WebhookAddresses> webhook_addresses_;
    controller::WebhookClient webhook_client_;
    std::unique_ptr<service::Services> services_;
    controller::RequestRecorder recorder_;
    controller::HeaderLimitedServer server_; // the one port: the API and the stand-ins
};

} // namespace korvel::app
