#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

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
    // whose token_use is `token_use`; null otherwise.
    std::shared_ptr<const json> verify(const std::string& token,
                                       const std::string& token_use) const;
    json jwks() const;

    const std::string& issuer() const { return issuer_; }
    const std::string& client_id() const { return client_id_; }

private:
    // The claims of a token whose signature is ours, or null.
    std::shared_ptr<const json> signed_claims(const std::string& token) const;

    struct Key;
    std::unique_ptr<Key> key_;
    std::string key_id_;
    std::string issuer_;
    std::string client_id_;
    // Every request carries the same token again and again: its signature is checked once and its
    // claims kept, while the time-dependent checks run on every call. Only tokens this pool signed
    // get in, so the map grows with the sessions, not with what callers send.
    mutable std::shared_mutex verified_mutex_;
    mutable std::unordered_map<std::string, std::shared_ptr<const json>> verified_;
};

} // namespace korvel::service
