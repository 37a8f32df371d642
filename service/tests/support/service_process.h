#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace korvel::testing {

// The real binary on a data folder, so it can be killed like a crashed process.
class ServiceProcess {
public:
    explicit ServiceProcess(const std::filesystem::path& data_dir,
                            const std::vector<std::string>& extra_arguments = {});
    ~ServiceProcess();
    void kill_hard();
    // Whether the process ended by itself within `timeout`.
    bool ended_within(std::chrono::milliseconds timeout);
    // ID token of a user of the demo organisation.
    std::string id_token(const std::string& user, const std::string& password) const;
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace korvel::testing
