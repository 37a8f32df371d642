/*
 * Runs the service binary as a child process with chosen arguments and checks its exit code and
 * console output. run_service passes the arguments through the shell under a 30-second timeout and
 * captures stdout and stderr together; each case then looks for a substring of that text. The port
 * test first starts a ServiceProcess in a temporary data directory and then launches a second
 * instance on the same port.
 */
#include "support/service_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ProcessRun {
    int exit_code;
    std::string output;
};

// Returns the child's exit code, or -1 when it did not exit normally, together with everything it
// printed.
ProcessRun run_service(const std::string& arguments) {
    // A service that starts where it should have refused would otherwise hold the test forever.
    const std::string command =
        "timeout 30 " + std::string(KORVEL_SERVICE_BINARY) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    const int status = pclose(pipe);
    // If timeout has to kill a hung service, timeout itself exits 124, so the case still fails on
    // the exit code.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(CommandLine, AnswersEachKindOfArgumentList) {
    struct Case {
        std::string arguments;
        int exit_code;
        std::string says;
    };
    // Help exits 0, while an unknown option, a missing or out-of-range port value and an
    // unreadable settings file all exit 2.
    const Case cases[] = {
        {"--help", 0, "usage: korvel-service"},
        {"-h", 0, "usage: korvel-service"},
        {"--no-such-option", 2, "unknown option --no-such-option"},
        {"--port", 2, "--port needs a value"},
        {"--port 70000", 2, "--port needs a number"},
        {"--config /nonexistent/settings.json", 2, "cannot read the settings file"},
    };
    for (const auto& c : cases) {
        const ProcessRun run = run_service(c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << ": " << run.output;
    }
}

// A second service on a port in use would split the connections, and so the users' data, between
// the two; it must refuse to start instead.
TEST(CommandLine, RefusesAPortAnotherServiceListensOn) {
    const auto data_dir =
        std::filesystem::temp_directory_path() / ("korvel-port-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data_dir);
    {
        // first lives in this inner scope, so its process ends before the data directory is
        // removed below.
        const korvel::testing::ServiceProcess first(data_dir);
        const std::string port = std::to_string(first.port());
        // The second instance must exit 1 and name the address it could not listen on.
        const ProcessRun second =
            run_service("--config " KORVEL_TEST_CONFIG " --memory --port " + port);
        EXPECT_EQ(second.exit_code, 1) << second.output;
        EXPECT_NE(second.output.find("cannot listen on 127.0.0.1:" + port), std::string::npos)
            << second.output;
    }
    std::filesystem::remove_all(data_dir);
}

} // namespace
