#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace korvel::service {

using nlohmann::json;

// Signs and checks RS256 JSON web tokens with the pool's one key pair.
class TokenService {
public:
    // Loads the key from `key_file`, creating it on first start; no file keeps the key in memory.
    TokenService(const std::optional<std::filesystem::path>& key_file, std::string issuer,
                 std::string client_id);
    ~TokenService();

    std::string sign(const json& claims) const;
    // The claims of a token this pool signed with RS256, not expired, for this client and issuer,
    // whose token_use is `token_use`; nullopt otherwise.
    std::optional<json> verify(const std::string& token, const std::string& token_use) const;
    json jwks() const;

    const std::string& issuer() const { return issuer_; }
    const std::string& client_id() const { return client_id_; }

private:
    struct Key;
    std::unique_ptr<Key> key_;
    std::string key_id_;
    std::string issuer_;
    std::string client_id_;
};

} // namespace korvel::service
