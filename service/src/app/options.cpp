/*
 * Turns the command line and a JSON settings file into one Options value. Flags are read first,
 * each overriding the matching member of the settings' "localService" object. The settings file is
 * then always read, unless --help came first, and a missing file, bad JSON or a non-object root is
 * refused. Paths taken from the settings are resolved against the folder above the settings file's
 * folder, while paths given on the command line stay as written. Every failure throws
 * std::invalid_argument with a message meant for the user.
 */
#include "app/options.h"

#include <fstream>
#include <stdexcept>

namespace korvel::app {

std::string usage() {
    return "usage: korvel-service [--config FILE] [--port N (0 picks a free port)] [--data-dir "
           "DIR]\n"
           "                      [--demo-file FILE] [--releases-dir DIR] [--memory] "
           "[--test-endpoints]\n"
           "                      [--mailbox DIR] [--inbox DIR] [--threads N]\n"
           "                      [--loopback-webhooks] [--webhook-hosts FILE] [--help]\n";
}

// Options are taken in order, so "--bogus --help" throws at --bogus, while "--help --bogus"
// returns the help request.
Options parse_options(int argc, char** argv, const std::string& default_config) {
    Options options;
    options.config_file = default_config;
    std::optional<int> port, threads;
    std::optional<std::filesystem::path> data_dir, demo_file, releases_dir, mailbox_dir, inbox_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after `arg` and moves `i` past it, so the loop does not read that
        // value again as a flag.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::invalid_argument(arg + " needs a value");
            }
            return argv[++i];
        };
        auto number = [&]() {
            const std::string text = value();
            std::size_t used = 0;
            const int n = std::stoi(text, &used);
            // A value with anything after the digits, such as "80x", is refused. So is anything
            // outside 0 to 65535, which covers both ports and thread counts.
            if (used != text.size() || n < 0 || n > 65535) {
                throw std::invalid_argument(arg + " needs a number");
            }
            return n;
        };
        if (arg == "--help" || arg == "-h") {
            // The return comes before the settings file is opened, so --help works even when that
            // file is missing.
            options.help = true;
            return options;
        }
        if (arg == "--config") {
            options.config_file = value();
        } else if (arg == "--port") {
            port = number();
        } else if (arg == "--data-dir") {
            data_dir = value();
        } else if (arg == "--demo-file") {
            demo_file = value();
        } else if (arg == "--releases-dir") {
            releases_dir = value();
        } else if (arg == "--mailbox") {
            mailbox_dir = value();
        } else if (arg == "--inbox") {
            inbox_dir = value();
        } else if (arg == "--memory") {
            options.memory = true;
        } else if (arg == "--test-endpoints") {
            options.test_endpoints = true;
        } else if (arg == "--loopback-webhooks") {
            options.loopback_webhooks = true;
        } else if (arg == "--webhook-hosts") {
            options.webhook_hosts_file = value();
        } else if (arg == "--threads") {
            threads = number();
        } else {
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    std::ifstream in(options.config_file);
    if (!in) {
        throw std::invalid_argument("cannot read the settings file " +
                                    options.config_file.string());
    }
    // With exceptions turned off, a parse error yields a discarded value. That value is not an
    // object, so the check below refuses it as well.
    options.config = nlohmann::json::parse(in, nullptr, false);
    if (!options.config.is_object()) {
        throw std::invalid_argument("the settings file is not a JSON object");
    }
    // For a settings file at /srv/k/config/local.json, this gives /srv/k as the root.
    const auto root = std::filesystem::absolute(options.config_file).parent_path().parent_path();
    const auto local = options.config.value("localService", nlohmann::json::object());
    auto resolve = [&](const std::optional<std::filesystem::path>& given,
                       const std::string& setting, const std::string& fallback) {
        const std::filesystem::path path =
            given ? *given : std::filesystem::path(local.value(setting, fallback));
        // A path given on the command line stays relative to the working folder. A relative
        // setting such as "build/local-data" becomes /srv/k/build/local-data.
        return given || path.is_absolute() ? path : root / path;
    };
    // Only a port given on the command line passes the 0 to 65535 check. A port from the settings
    // is used as it stands.
    options.port = port.value_or(local.value("port", 8750));
    // Passing --threads 0 still gives one thread.
    options.threads = std::max(1, threads.value_or(32));
    options.data_dir = resolve(data_dir, "dataDir", "build/local-data");
    options.demo_file = resolve(demo_file, "demoFile", "config/demo-organisation.json");
    // The default is built from the already resolved data_dir, so it follows that folder.
    options.releases_dir = releases_dir ? *releases_dir : options.data_dir / "releases";
    // An explicit folder wins even with --memory. Otherwise --memory means no folder, and the
    // default is a folder under data_dir.
    options.mailbox_dir = mailbox_dir      ? mailbox_dir
                          : options.memory ? std::nullopt
                                           : std::optional(options.data_dir / "mailbox");
    options.inbox_dir = inbox_dir        ? inbox_dir
                        : options.memory ? std::nullopt
                                         : std::optional(options.data_dir / "inbox");
    return options;
}

} // namespace korvel::app
