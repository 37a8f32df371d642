/*
 * Signs and checks export file addresses with HMAC-SHA256, using a secret of at least 32 bytes.
 * The key comes from a file in the data folder, which is created with O_EXCL on first use, or from
 * random bytes that live as long as the process. The constructor sets the MAC up once and keeps it
 * in keyed_. Each signature copies that keyed context, feeds it the newline-joined fields and
 * hex-encodes the result. valid() rejects malformed or past expiries, then signs the claimed
 * expiry again and compares the two in constant time.
 */
#include "documents/file_address.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvel::documents {
namespace {

// Both the length of a generated key and the least length the constructor accepts.
constexpr std::size_t kKeyBytes = 32;

// Throws rather than return a key when OpenSSL's generator cannot supply the bytes.
std::string random_key() {
    std::string key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) !=
        1) {
        throw std::runtime_error("no random bytes for the file address key");
    }
    return key;
}

// Reads the whole file as raw bytes; a file that cannot be read, or holds fewer than 32 bytes,
// gives a key the constructor refuses as too short.
std::string read_key(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

FileAddressSigner::FileAddressSigner(std::string key) : key_(std::move(key)) {
    if (key_.size() < kKeyBytes) {
        throw std::runtime_error("the file address key is too short");
    }
    // The algorithm object is needed only to create the context and is freed when the constructor
    // returns.
    const std::unique_ptr<EVP_MAC, void (*)(EVP_MAC*)> hmac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                            EVP_MAC_free);
    // A failed fetch leaves the context null, so it fails the same check below as a failed
    // allocation.
    keyed_.reset(hmac ? EVP_MAC_CTX_new(hmac.get()) : nullptr, EVP_MAC_CTX_free);
    // A writable array because the parameter constructor takes a plain char pointer; size 0 lets
    // OpenSSL take the string's own length.
    char digest_name[] = "SHA256";
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string("digest", digest_name, 0),
                                     OSSL_PARAM_construct_end()};
    if (!keyed_ || !EVP_MAC_init(keyed_.get(), reinterpret_cast<const unsigned char*>(key_.data()),
                                 key_.size(), parameters)) {
        throw std::runtime_error("cannot set up the file address key");
    }
}

FileAddressSigner FileAddressSigner::from_data_folder(const std::filesystem::path& folder) {
    const auto path = folder / "file-address.key";
    // O_EXCL: of two processes starting on one folder, one writes the key and both read it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // Only the process whose open created the file writes the key; every other start, and any open
    // that failed for another reason, reads the file instead.
    if (fd >= 0) {
        const std::string key = random_key();
        // A short write or a failed fsync removes the file and fails the start, so later starts
        // never read a partial key.
        const bool written =
            ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
            ::fsync(fd) == 0;
        ::close(fd);
        if (!written) {
            std::filesystem::remove(path);
            throw std::runtime_error("cannot write " + path.string());
        }
        return FileAddressSigner(key);
    }
    return FileAddressSigner(read_key(path));
}

// Addresses signed with this key stop being valid once the process ends.
FileAddressSigner FileAddressSigner::ephemeral() {
    return FileAddressSigner(random_key());
}

std::string FileAddressSigner::signature(const std::string& tenant_id,
                                         const std::string& invoice_id, const std::string& file,
                                         long long expires_at) const {
    // Line breaks cannot occur in ids or file kinds, so the fields cannot run into each other.
    const std::string message =
        tenant_id + "\n" + invoice_id + "\n" + file + "\n" + std::to_string(expires_at);
    // EVP_MAX_MD_SIZE bounds every digest; for SHA-256 the length comes back as 32, which gives 64
    // hex characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    // Each call updates its own copy of the context, so keyed_ stays ready for the next signature.
    const std::unique_ptr<EVP_MAC_CTX, void (*)(EVP_MAC_CTX*)> mac(EVP_MAC_CTX_dup(keyed_.get()),
                                                                   EVP_MAC_CTX_free);
    if (!mac ||
        !EVP_MAC_update(mac.get(), reinterpret_cast<const unsigned char*>(message.data()),
                        message.size()) ||
        !EVP_MAC_final(mac.get(), digest, &length, sizeof digest)) {
        throw std::runtime_error("cannot sign a file address");
    }
    // Each byte becomes two lowercase hex digits, high nibble first: 0xA7 gives "a7".
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0xF];
    }
    return text;
}

std::string FileAddressSigner::query(const std::string& tenant_id, const std::string& invoice_id,
                                     const std::string& file, long long expires_at) const {
    // Example: expires_at 1000 gives "expires=1000&signature=" followed by 64 hex digits.
    return "expires=" + std::to_string(expires_at) +
           "&signature=" + signature(tenant_id, invoice_id, file, expires_at);
}

bool FileAddressSigner::valid(const std::string& tenant_id, const std::string& invoice_id,
                              const std::string& file, const std::string& expires,
                              const std::string& signature_text, long long now) const {
    // At most 18 digits keeps stoll from overflowing, since every 18-digit number is below 2^63,
    // and digits only rules out signs and blanks that stoll would otherwise skip or accept.
    if (expires.empty() || expires.size() > 18 ||
        expires.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long long expires_at = std::stoll(expires);
    // An address still works during the second it expires, because expires equal to now passes.
    if (expires_at < now) {
        return false;
    }
    const std::string expected = signature(tenant_id, invoice_id, file, expires_at);
    // The size check keeps CRYPTO_memcmp within both buffers, and the comparison takes the same
    // time whichever byte differs; uppercase hex never matches.
    return signature_text.size() == expected.size() &&
           CRYPTO_memcmp(signature_text.data(), expected.data(), expected.size()) == 0;
}

} // namespace korvel::documents
