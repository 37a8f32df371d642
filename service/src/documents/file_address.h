#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

struct evp_mac_ctx_st;

namespace korvel::documents {

inline constexpr std::chrono::seconds kFileAddressLifetime{15 * 60};

// Addresses of export files that work without a bearer token: the query carries an expiry and an
// HMAC over tenant, invoice, file and expiry, so an address cannot be guessed, moved to another
// invoice or file, or used after it expired.
class FileAddressSigner {
public:
    explicit FileAddressSigner(std::string key);

    // The key of the data folder, created (random, owner-only) on first use.
    static FileAddressSigner from_data_folder(const std::filesystem::path& folder);
    // A random key that lives as long as the process (in-memory service).
    static FileAddressSigner ephemeral();

    // "expires=<unix seconds>&signature=<hex>"
    std::string query(const std::string& tenant_id, const std::string& invoice_id,
                      const std::string& file, long long expires_at) const;
    bool valid(const std::string& tenant_id, const std::string& invoice_id, const std::string& file,
               const std::string& expires, const std::string& signature, long long now) const;

private:
    std::string signature(const std::string& tenant_id, const std::string& invoice_id,
                          const std::string& file, long long expires_at) const;

    std::string key_;
    // The MAC with its key set, copied for each signature: setting it up anew looks the
    // algorithms up in OpenSSL's tables, under a lock, and costs more than a list page's query.
    std::shared_ptr<evp_mac_ctx_st> keyed_;
};

} // namespace korvel::documents
