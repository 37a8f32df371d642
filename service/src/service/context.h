#pragma once

#include "service/identity/token_service.h"
#include "service/secret_box.h"
#include "store/database.h"

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::service {

// The price list of the billing: what a page costs the tenant and what processing it costs us.
struct BillingPrices {
    double page_price_eur = 0.0;
    double processing_cost_per_page_usd = 0.0;
};

struct Settings {
    std::string origin; // http://127.0.0.1:<port>
    std::string user_pool_id;
    std::string client_id;
    std::vector<std::string> sign_in_redirects;
    std::vector<std::string> sign_out_redirects;
    std::vector<std::string> cors_origins;
    std::string service_mail_domain;
    // The client's stage, which the names of the extraction models carry.
    std::string stage = "production";
    std::string crash_public_key;
    int crash_project_id = 0;
    std::filesystem::path releases_dir;
    bool test_endpoints = false;
    // The administrators' choice to let export folders lie on network shares (off by default).
    bool network_export_folders = false;
    BillingPrices billing;
};

struct Context {
    store::Database& db;
    TokenService& tokens;
    SecretBox& secrets;
    const Settings& settings;
};

} // namespace korvel::service
