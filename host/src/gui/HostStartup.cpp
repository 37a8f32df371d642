/*
 * Runs the host process. It builds the configuration on a thread with an 8 MiB stack, registers
 * the client's scheme, then makes the QApplication and HostApplication and runs the event loop. A
 * configuration that fails to build exits with 1, a launch that hands over to a running host exits
 * with 0, and a std::exception while running aborts.
 */
#include "HostStartup.h"

#include "ClientScheme.h"
#include "HostApplication.h"
#include "LargeStackThread.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

namespace korvel {

namespace {

[[noreturn]] void fatal(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::abort();
}

} // namespace

int runHost(int argc, char** argv) {
    // The configuration is built on a thread of its own with a large stack, before
    // anything else starts.
    std::optional<Expected<HostConfig>> built;
    if (!runOnLargeStack(8 * 1024 * 1024,
                         [&built] { built = HostConfig::build(compiledSettings()); })) {
        // With no thread, there is no configuration to go on with.
        fatal("unable to create thread with 8MiB stack");
    }
    if (!built->ok()) {
        std::fprintf(stderr, "error while building the configuration: %s\n",
                     qPrintable(built->error().message));
        return 1;
    }
    const HostConfig& config = built->value();
    try {
        // Scheme registration must come before the QApplication below is made.
        registerClientScheme(config.clientOrigin);
        QApplication::setApplicationName(config.identifier);
        QApplication::setApplicationVersion(config.version);
        QApplication app(argc, argv);
        // Closing the window only hides it, so the process keeps running until
        // HostApplication::quit.
        app.setQuitOnLastWindowClosed(false);
        HostApplication host(config, embeddedAssets());
        if (!host.start()) {
            // Another host took this launch over; that is not an error.
            return 0;
        }
        return app.exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "error while running the application: %s\n", error.what());
        std::fflush(stderr);
        std::abort();
    }
}

} // namespace korvel
