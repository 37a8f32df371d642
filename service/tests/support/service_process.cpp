/*
 * Runs the service binary as a child process on a data folder and learns its port from the first
 * line the child prints. The constructor forks and execs with port 0 and the test configuration,
 * reads standard output up to the first newline and takes the number after the last colon. The
 * destructor sends SIGTERM and reaps the child, kill_hard sends SIGKILL, and ended_within polls
 * for an exit on its own. pid_ is set to -1 once the child is reaped, which the destructor and
 * kill_hard check before signalling.
 */
#include "support/service_process.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace korvel::testing {
ServiceProcess::ServiceProcess(const std::filesystem::path& data_dir,
                               const std::vector<std::string>& extra_arguments) {
    std::vector<std::string> arguments = {
        KORVEL_SERVICE_BINARY, "--config",        KORVEL_TEST_CONFIG, "--port",        "0",
        "--data-dir",          data_dir.string(), "--demo-file",      KORVEL_DEMO_FILE};
    arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
    // argv points into the strings of `arguments`, which stay alive until execv; the trailing
    // nullptr ends the list.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        throw std::runtime_error("pipe");
    }
    pid_ = fork();
    if (pid_ == 0) {
        // In the child, standard output goes into the pipe; execv returns only when it fails, and
        // _exit(127) then ends the child.
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        execv(KORVEL_SERVICE_BINARY, argv.data());
        _exit(127);
    }
    // The parent closes its write end so that read gets end of file if the child exits without
    // printing a newline.
    close(pipe_fds[1]);
    std::string line;
    char c;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    close(pipe_fds[0]);
    // For a first line ending in ":41235" the port is 41235; with no colon, rfind gives npos, npos
    // + 1 is 0 and the whole line is parsed.
    port_ = std::stoi(line.substr(line.rfind(':') + 1));
}

ServiceProcess::~ServiceProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

void ServiceProcess::kill_hard() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool ServiceProcess::ended_within(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Checks without blocking, every 20 milliseconds.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string ServiceProcess::id_token(const std::string& user, const std::string& password) const {
    httplib::Client client("127.0.0.1", port_);
    const nlohmann::json request = {
        {"AuthFlow", "USER_PASSWORD_AUTH"},
        {"ClientId", "k0rvel1oca1c1ient0000000000"},
        {"AuthParameters", {{"USERNAME", user}, {"PASSWORD", password}}}};
    auto res =
        client.Post("/", {{"X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"}},
                    request.dump(), "application/x-amz-json-1.1");
    if (!res) {
        throw std::runtime_error("no answer from the identity endpoint");
    }
    // The ID token is taken from AuthenticationResult in the JSON answer.
    return nlohmann::json::parse(res->body)["AuthenticationResult"]["IdToken"];
}

} // namespace korvel::testing
