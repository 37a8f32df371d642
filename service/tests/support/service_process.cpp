#include "support/service_process.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel::testing {
ServiceProcess::ServiceProcess(const std::filesystem::path& data_dir) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        throw std::runtime_error("pipe");
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        execl(KORVEL_SERVICE_BINARY, KORVEL_SERVICE_BINARY, "--config", KORVEL_TEST_CONFIG,
              "--port", "0", "--data-dir", data_dir.c_str(), "--demo-file", KORVEL_DEMO_FILE,
              nullptr);
        _exit(127);
    }
    close(pipe_fds[1]);
    std::string line;
    char c;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    close(pipe_fds[0]);
    port_ = std::stoi(line.substr(line.rfind(':') + 1));
}

ServiceProcess::~ServiceProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

void ServiceProcess::kill_hard() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string ServiceProcess::id_token(const std::string& user, const std::string& password) const {
    httplib::Client client("127.0.0.1", port_);
    const nlohmann::json request = {{"AuthFlow", "USER_PASSWORD_AUTH"},
                                    {"ClientId", "k0rvel1oca1c1ient0000000000"},
                                    {"AuthParameters", {{"USERNAME", user}, {"PASSWORD", password}}}};
    auto res = client.Post("/", {{"X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"}},
                           request.dump(), "application/x-amz-json-1.1");
    if (!res) {
        throw std::runtime_error("no answer from the identity endpoint");
    }
    return nlohmann::json::parse(res->body)["AuthenticationResult"]["IdToken"];
}

} // namespace korvel::testing
