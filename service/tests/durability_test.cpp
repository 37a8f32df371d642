#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using nlohmann::json;

namespace {

// The real binary on a data folder, so it can be killed like a crashed process.
class ServiceProcess {
public:
    explicit ServiceProcess(const std::filesystem::path& data_dir) {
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
    ~ServiceProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    void kill_hard() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

std::string sign_in(httplib::Client& client) {
    const json request = {
        {"AuthFlow", "USER_PASSWORD_AUTH"},
        {"ClientId", "k0rvel1oca1c1ient0000000000"},
        {"AuthParameters", {{"USERNAME", "bu.admin"}, {"PASSWORD", "BuAdmin!2025demo"}}}};
    auto res =
        client.Post("/", {{"X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"}},
                    request.dump(), "application/x-amz-json-1.1");
    return json::parse(res->body)["AuthenticationResult"]["IdToken"];
}

TEST(Durability, KillDuringWritesLosesNoCommittedRecord) {
    const auto data_dir =
        std::filesystem::temp_directory_path() / ("korvel-durability-" + std::to_string(getpid()));
    std::filesystem::remove_all(data_dir);
    std::vector<std::string> acknowledged;
    {
        ServiceProcess service(data_dir);
        httplib::Client client("127.0.0.1", service.port());
        const std::string token = sign_in(client);
        std::atomic<bool> writing{true};
        std::thread writer([&] {
            httplib::Client writer_client("127.0.0.1", service.port());
            for (int i = 0; writing; ++i) {
                auto res = writer_client.Post(
                    "/api/business-units", {{"Authorization", "Bearer " + token}},
                    json{{"name", "Unit " + std::to_string(i)}, {"integration_type", "ESLOG"}}
                        .dump(),
                    "application/json");
                if (!res) {
                    break;
                }
                if (res->status == 201) {
                    acknowledged.push_back(json::parse(res->body)["aggregate_id"]);
                }
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        service.kill_hard();
        writing = false;
        writer.join();
    }
    ASSERT_GT(acknowledged.size(), 10u);

    ServiceProcess restarted(data_dir);
    httplib::Client client("127.0.0.1", restarted.port());
    const std::string token = sign_in(client);
    auto res = client.Get("/api/business-units", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(res);
    std::set<std::string> present;
    const json units = json::parse(res->body)["results"];
    for (const auto& unit : units) {
        present.insert(unit["aggregate_id"]);
    }
    for (const auto& id : acknowledged) {
        EXPECT_TRUE(present.contains(id)) << id;
    }
    std::filesystem::remove_all(data_dir);
}

} // namespace
