/*
 * Starts the service. It first blocks SIGINT and SIGTERM, then parses the options, binds the port
 * and prints where it listens. app.run() runs on the main thread, while a detached watcher thread
 * waits for a stop signal and calls app.stop(). It returns 0 on a normal stop or on --help, 2 for
 * bad arguments (printing the usage), and 1 when startup fails.
 */
#include "app/app.h"
#include "app/demo_seed.h"
#include "core/log.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

namespace {
// Signals only wake the watcher thread; stopping the server is not async-signal-safe.
void wait_for_stop_signal(korvel::app::App& app) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    int received = 0;
    // sigwait takes one of the blocked signals synchronously, and received holds its number for
    // the log.
    sigwait(&signals, &received);
    korvel::log::info("Stopping", {{"signal", received}});
    app.stop();
}
} // namespace

int main(int argc, char** argv) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The signals are blocked before any thread starts, so every later thread inherits the mask.
    // The signals then stay pending for sigwait instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        const auto options = korvel::app::parse_options(argc, argv, KORVEL_DEFAULT_CONFIG);
        if (options.help) {
            std::cout << korvel::app::usage();
            return 0;
        }
        korvel::app::App app(options);
        const int port = app.bind();
        std::cout << "korvel-service listening on http://127.0.0.1:" << port << std::endl;
        if (options.mailbox_dir) {
            std::cout << "Mail (confirmation codes, temporary passwords) is written to "
                      << options.mailbox_dir->string() << std::endl;
        }
        if (std::filesystem::exists(options.demo_file)) {
            std::cout << korvel::app::demo_sign_in_help(options.demo_file) << std::flush;
        }
        std::thread watcher(wait_for_stop_signal, std::ref(app));
        // Detached because the watcher may still be waiting when run() returns; destroying a
        // joinable std::thread would call std::terminate.
        watcher.detach();
        app.run();
        korvel::log::info("Stopped");
        return 0;
    } catch (const std::invalid_argument& e) {
        std::cerr << "korvel-service: " << e.what() << "\n" << korvel::app::usage();
        return 2;
    } catch (const std::exception& e) {
        korvel::log::error("Cannot start", {{"error", e.what()}});
        return 1;
    }
}
