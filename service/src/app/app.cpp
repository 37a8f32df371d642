#include "app/app.h"

#include "service/invoices/engine_extraction.h"

#include "app/demo_documents.h"
#include "app/demo_seed.h"
#include "controller/controllers.h"
#include "controller/http.h"
#include "controller/request_checks.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/log.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

namespace korvel::app {

namespace {
// Strips every trailing slash, so "x//" becomes "x" and the redirect path appended later does not
// double the slash. A string of only slashes becomes empty, and the origin is then skipped.
std::string without_trailing_slash(std::string text) {
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}
} // namespace

App::App(const Options& options) : options_(options) {
    crypto::initialise();
    const auto& config = options_.config;
    const auto identity = config.value("identity", nlohmann::json::object());
    settings_.user_pool_id = identity.value("userPoolId", "");
    settings_.client_id = identity.value("userPoolClientId", "");
    // Each non-empty origin is allowed cross-origin and gets one sign-in and one sign-out redirect
    // built from it. A missing or empty key adds none of the three.
    for (const char* origin_key : {"webOrigin", "desktopOrigin"}) {
        const std::string origin = without_trailing_slash(config.value(origin_key, ""));
        if (!origin.empty()) {
            settings_.cors_origins.push_back(origin);
            settings_.sign_in_redirects.push_back(
                origin + identity.value("redirectSignInPath", "/dashboard"));
            settings_.sign_out_redirects.push_back(origin +
                                                   identity.value("redirectSignOutPath", "/login"));
        }
    }
    // Each value falls back to its default when the section or the key is absent.
    settings_.service_mail_domain = config.value("inboundMailDomains", nlohmann::json::object())
                                        .value("service", "inbox.korvel.example");
    settings_.stage = config.value("stage", "production");
    std::smatch dsn;
    const std::string dsn_text =
        config.value("crashReports", nlohmann::json::object()).value("dsn", "");
    if (std::regex_match(dsn_text, dsn, std::regex(R"(^https?://([^@]+)@[^/]+/.*?(\d+)$)"))) {
        settings_.crash_public_key = dsn[1];
        settings_.crash_project_id = std::stoi(dsn[2]);
    }
    const auto prices = config.value("localService", nlohmann::json::object())
                            .value("billing", nlohmann::json::object());
    // Both prices are 0 when the billing section or the key is missing.
    settings_.billing.page_price_eur = prices.value("pagePriceEur", 0.0);
    settings_.billing.processing_cost_per_page_usd = prices.value("processingCostPerPageUsd", 0.0);
    settings_.releases_dir = options_.releases_dir;
    settings_.network_export_folders = config.value("localService", nlohmann::json::object())
                                           .value("allowNetworkExportFolders", false);
    settings_.test_endpoints = options_.test_endpoints;
    webhook_addresses_ = std::make_unique<service::WebhookAddresses>(
        service::WebhookAddressRules{options_.loopback_webhooks, options_.webhook_hosts_file});

    std::optional<std::filesystem::path> key_dir;
    // On disk the data folder holds the database and the key files and is the files root. It is
    // created first so that the opens below find it.
    if (!options_.memory) {
        std::filesystem::create_directories(options_.data_dir);
        key_dir = options_.data_dir;
        files_dir_ = options_.data_dir;
    } else {
        // Files of an in-memory service live as long as it does.
        std::string folder =
            (std::filesystem::temp_directory_path() / "korvel-files-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer in place, so folder then holds the created
        // name.
        if (!::mkdtemp(folder.data())) {
            throw std::runtime_error("cannot create a folder for the files");
        }
        files_dir_ = folder;
        // Tells the destructor to delete this folder.
        temporary_files_ = true;
    }
    // ":memory:" gives a database that disappears with the service.
    db_ = std::make_unique<store::Database>(
        options_.memory ? ":memory:" : (options_.data_dir / "korvel.sqlite").string());
    // In memory there is no key folder, so the secret box gets no key file path.
    secrets_ = std::make_unique<service::SecretBox>(
        key_dir ? std::optional(*key_dir / "secrets.key") : std::nullopt);
    // The issuer names the port only once it is known, so the token service is made in bind().
}

App::~App() {
    services_.reset(); // stops the processing workers before their folder goes
    if (temporary_files_) {
        std::error_code ignored;
        // Errors are ignored so that the destructor cannot throw.
        std::filesystem::remove_all(files_dir_, ignored);
    }
}

int App::bind() {
    // Headers and body leave in separate writes; without this each answer waits for a delayed ACK.
    // It must be set before the listening socket exists.
    server_.set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, with which a second service on the same port
    // starts as well and the kernel splits the connections between two services and their data.
    // SO_REUSEADDR alone still lets a restart bind while old connections linger.
    server_.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A worker serves one connection for as long as it is kept alive; more requests per connection
    // spare the reconnects, and the pool is larger than the connections a client opens, so none
    // waits for a worker.
    server_.set_keep_alive_max_count(100);
    // Port 0 takes whatever free port the library picks and keeps its answer. Otherwise the
    // requested port is kept on success and -1 on failure. Both failure cases give a port_ that is
    // not positive and reach the throw.
    port_ = options_.port == 0
                ? server_.bind_to_any_port("127.0.0.1")
                : (server_.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
    if (port_ <= 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options_.port));
    }
    // Uses the bound port, so with port 0 the origin and the token issuer name the port that was
    // actually chosen.
    settings_.origin = "http://127.0.0.1:" + std::to_string(port_);
    // The signing key lives in the data folder only on disk. The issuer is the origin, a slash and
    // the user pool id.
    tokens_ = std::make_unique<service::TokenService>(
        options_.memory ? std::nullopt : std::optional(options_.data_dir / "token-signing-key.pem"),
        settings_.origin + "/" + settings_.user_pool_id, settings_.client_id);
    // The context holds references to the database, tokens, secrets and settings, so these must
    // outlive every service. The destructor resets services_ first.
    context_ =
        std::make_unique<service::Context>(service::Context{*db_, *tokens_, *secrets_, settings_});
    standins_ = std::make_unique<standins::StandIns>(*context_, options_.mailbox_dir);
    services_ = std::make_unique<service::Services>(*context_, standins_->outside());
    service::DocumentSettings documents;
    documents.files = files_dir_ / "documents";
    documents.outbox = files_dir_ / "outbox";
    const auto local = options_.config.value("localService", nlohmann::json::object());
    // The configured values are in minutes and are stored in seconds: the defaults give 1800 and
    // 300.
    documents.review_lock_idle_seconds = local.value("reviewLockIdleMinutes", 30) * 60;
    documents.export_lock_idle_seconds = local.value("exportLockIdleMinutes", 5) * 60;
    services_->received_invoices = std::make_unique<service::ReceivedInvoiceService>(
        *context_, documents,
        options_.memory ? documents::FileAddressSigner::ephemeral()
                        : documents::FileAddressSigner::from_data_folder(options_.data_dir),
        std::make_unique<service::EngineExtraction>(KORVEL_EXTRACT_BINARY, 2,
                                                    local.value("ocrLanguages", "slv+eng")),
        services_->notifications);
    service::WebhookDeliverySettings deliveries;
    // Retry delays are replaced only when the key is present; otherwise the settings keep their
    // own defaults.
    if (local.contains("webhookRetrySeconds")) {
        deliveries.retry_delays_s = local["webhookRetrySeconds"].get<std::vector<int>>();
    }
    // Delivery is built before the webhook service because that service keeps a reference to it.
    services_->webhook_delivery = std::make_unique<service::WebhookDelivery>(
        *context_, *webhook_addresses_, webhook_client_, deliveries);
    services_->webhooks = std::make_unique<service::WebhookService>(
        *context_, *services_->webhook_delivery, *webhook_addresses_);
    services_->billing = std::make_unique<service::BillingService>(*context_);
    if (std::filesystem::exists(options_.demo_file)) {
        load_oppis_users(standins_->oppis, options_.demo_file);
    }
    if (std::filesystem::exists(options_.demo_file) && seed_demo(*context_, options_.demo_file)) {
        const int documents =
            add_demo_documents(*context_, *services_->received_invoices, options_.demo_file);
        log::info("Demo organisation loaded",
                  {{"file", options_.demo_file.string()}, {"documents", documents}});
    }
    services_->daily_summary = std::make_unique<service::DailySummary>(
        *context_, standins_->outside().mail, local.value("dailySummaryHour", 6));
    // Calls send_due with the current time every check interval, 60 seconds by default. The raw
    // pointer stays valid because services_ owns the summary.
    services_->daily_summary_round = std::make_unique<service::Periodic>(
        "daily summary", std::chrono::seconds(local.value("dailySummaryCheckSeconds", 60)),
        [summary = services_->daily_summary.get()] { summary->send_due(clock::now_ms()); });
    services_->mail_intake =
        std::make_unique<service::MailIntake>(*context_, *services_->received_invoices,
                                              services_->notifications, standins_->outside().mail);
    // A mail drop exists only when an inbox folder was given. It polls every 5000 ms unless
    // configured otherwise.
    if (options_.inbox_dir) {
        services_->mail_drop = std::make_unique<service::MailDrop>(
            *services_->mail_intake,
            service::MailDropSettings{*options_.inbox_dir, std::chrono::milliseconds(local.value(
                                                               "inboxPollMilliseconds", 5000))});
    }

    const int threads = options_.threads;
    // The server asks this factory for its task queue, which is a pool of options_.threads
    // workers.
    server_.new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<std::size_t>(threads));
    };
    server_.set_payload_max_length(controller::max_body_bytes);
    // Every answer, served files above all: a browser never reads a file as another type.
    server_.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    // An exception escaping a handler is turned into an error answer by write_error.
    server_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr failure) {
            controller::write_error(res, failure);
        });
    server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Only empty bodies are filled, so a handler's own error answer is kept. 404 maps to
        // NOT_FOUND, 413 to PAYLOAD_TOO_LARGE, and any other status to BAD_REQUEST, each with a
        // fresh error id.
        if (res.body.empty()) {
            const int status = res.status;
            const std::string code = status == 404   ? "NOT_FOUND"
                                     : status == 413 ? "PAYLOAD_TOO_LARGE"
                                                     : "BAD_REQUEST";
            controller::send_json(res,
                                  {{"code", code},
                                   {"message", "The request was refused."},
                                   {"details", nullptr},
                                   {"error_id", crypto::uuid4()}},
                                  status);
        }
    });
    // Logs the method, path and status of every request.
    server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        log::info("Request", {{"method", req.method}, {"path", req.path}, {"status", res.status}});
    });
    add_cross_origin_rules();
    standins::add_routes(server_, *standins_, options_.test_endpoints);
    controller::add_public_routes(server_, *services_);
    // Before the tenant routes: tenant/waiting-export would otherwise read as tenant/<id>.
    controller::add_received_invoice_routes(server_, *services_);
    controller::add_minimax_routes(server_, *services_);
    controller::add_tenant_routes(server_, *services_);
    controller::add_billing_routes(server_, *services_);
    controller::add_business_unit_routes(server_, *services_);
    controller::add_user_routes(server_, *services_);
    controller::add_api_key_routes(server_, *services_);
    controller::add_webhook_routes(server_, *services_);
    controller::add_diagnostics_routes(server_, *services_);
    controller::add_analytics_routes(server_, *services_);
    // Test routes, like request recording, exist only with test endpoints enabled.
    if (options_.test_endpoints) {
        controller::add_test_routes(server_, *services_, recorder_);
    }
    return port_;
}

// The pre-routing handler runs before any route, so the recording, cross-origin headers and
// refusals apply to every request.
void App::add_cross_origin_rules() {
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // In test mode every request under /api/ is recorded before any refusal.
        if (options_.test_endpoints && req.path.rfind("/api/", 0) == 0) {
            recorder_.record(req);
        }
        const std::string origin = req.get_header_value("Origin");
        const bool known = controller::cross_origin_allowed(origin, settings_);
        // Only a known origin is echoed back. "Vary: Origin" keeps caches from giving one origin's
        // answer to another.
        if (known) {
            res.set_header("Access-Control-Allow-Origin", origin);
            res.set_header("Vary", "Origin");
            res.set_header("Access-Control-Expose-Headers", "x-amzn-ErrorType, x-amzn-RequestId");
        }
        // After the cross-origin headers, so the client can read why it was refused.
        if (controller::refuse_request(req, res, settings_)) {
            return httplib::Server::HandlerResponse::Handled;
        }
        // A preflight from an unknown origin gets 403 with no allow headers. A known one gets the
        // allowed methods and headers, cached for 600 seconds, and 204.
        if (req.method == "OPTIONS") {
            if (!known) {
                res.status = 403;
                return httplib::Server::HandlerResponse::Handled;
            }
            res.set_header("Access-Control-Allow-Methods",
                           "GET, POST, PUT, PATCH, DELETE, OPTIONS");
            res.set_header(
                "Access-Control-Allow-Headers",
                "Authorization, Content-Type, X-Application-Version, X-Application-Platform, "
                "X-Machine-ID, X-Override-Tenant-Id, X-Amz-Target, X-Amz-User-Agent, "
                "Cache-Control, sentry-trace, baggage, Idempotency-Key");
            res.set_header("Access-Control-Max-Age", "600");
            res.status = 204;
            return httplib::Server::HandlerResponse::Handled;
        }
        // Unhandled lets the request go on to the routes.
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

void App::run() {
    // This serves on the socket opened by bind(), so bind() must be called first.
    server_.listen_after_bind();
}

void App::stop() {
    server_.stop();
}

} // namespace korvel::app
