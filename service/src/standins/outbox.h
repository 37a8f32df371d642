#pragma once

#include "service/outside_systems.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>

namespace korvel::standins {

// Mail the service would send. The local service has no mail server: each message becomes a file
// in the mailbox folder (readable by its owner only, as it carries a secret) and, for the tests,
// stays here. The log records that a mail went out, never the secret. Mails come from `sender`.
class Outbox : public service::Mailer {
public:
    Outbox(std::optional<std::filesystem::path> folder, std::string sender)
        : folder_(std::move(folder)), sender_(std::move(sender)) {}

    void send(const std::string& to, const std::string& kind, const std::string& secret) override;
    nlohmann::json messages() const;

private:
    std::filesystem::path write_file(const std::string& to, const std::string& kind,
                                     const std::string& secret, std::size_t number) const;

    std::optional<std::filesystem::path> folder_;
    std::string sender_;
    mutable std::mutex mutex_;
    nlohmann::json messages_ = nlohmann::json::array();
};

} // namespace korvel::standins
