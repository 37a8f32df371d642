#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvel::service {

// Seals secrets of outside systems (Minimax password, Azure client secret) before they are stored.
class SecretBox {
public:
    // Key from `key_file`, created on first start; no file keeps the key in memory.
    explicit SecretBox(const std::optional<std::filesystem::path>& key_file);

    std::string seal(const std::string& plain) const;
    // Throws when the text was not sealed with this key.
    std::string open(const std::string& sealed) const;

private:
    std::string key_;
};

} // namespace korvel::service
