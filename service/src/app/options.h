#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace korvel::app {

struct Options {
    std::filesystem::path config_file;
    nlohmann::json config;
    int port = 8750;
    std::filesystem::path data_dir;
    std::filesystem::path demo_file;
    std::filesystem::path releases_dir;
    // Where mailed codes and temporary passwords go; none keeps them in memory only.
    std::optional<std::filesystem::path> mailbox_dir;
    // The mail drop folder read for business units' import mailboxes; none reads no mail.
    std::optional<std::filesystem::path> inbox_dir;
    bool memory = false;
    bool test_endpoints = false;
    // Webhooks may call http:// on an address written as loopback (tests only; off by default).
    bool loopback_webhooks = false;
    // Webhook host names are resolved from this hosts file alone (tests).
    std::optional<std::filesystem::path> webhook_hosts_file;
    int threads = 32;
    bool help = false;
};

// Command line over the settings file; relative paths in the settings are relative to the
// folder holding `config/`. With --help nothing else is read. Throws std::invalid_argument with a
// message for the user.
Options parse_options(int argc, char** argv, const std::string& default_config);
std::string usage();

} // namespace korvel::app
