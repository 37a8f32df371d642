/*
 * Stores files under their SHA-256. put() hashes the bytes and places the file at
 * root/first-two-hex/key. It writes a uniquely named staging file with O_EXCL, fsyncs it, renames
 * it into place and fsyncs the folder. get() and contains() reach files only through path_of,
 * which accepts only 64 lowercase hex characters, so a key can name no other path.
 */
#include "documents/original_store.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvel::documents {
namespace {

// SHA-256 gives 32 bytes and two hex characters each, so the key has the 64 characters is_key
// requires.
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0xF];
    }
    return text;
}

// Syncing the folder makes new entries in it durable; a folder that cannot be opened is skipped
// silently.
void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void write_all(const std::filesystem::path& path, std::string_view bytes) {
    // O_EXCL makes the open fail if a file already has this staging name, so two writers never
    // share a file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path.string());
    }
    std::size_t done = 0;
    // Loops because write may accept fewer bytes than asked.
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path.string());
        }
        done += static_cast<std::size_t>(written);
    }
    // The content is synced before the rename, so the final name never points at unsynced bytes.
    if (::fsync(fd) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot sync " + path.string());
    }
    ::close(fd);
}

// Only lowercase hex is accepted, matching sha256_hex; an uppercase spelling of a valid key is
// refused.
bool is_key(const std::string& key) {
    return key.size() == 64 && key.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

OriginalStore::OriginalStore(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::create_directories(root_);
}

std::filesystem::path OriginalStore::path_of(const std::string& key) const {
    if (!is_key(key)) {
        throw std::runtime_error("not a file key");
    }
    return root_ / key.substr(0, 2) / key;
}

std::string OriginalStore::put(std::string_view bytes) const {
    const std::string key = sha256_hex(bytes);
    const auto target = path_of(key);
    // Same key means same bytes, so an existing file is never rewritten.
    if (std::filesystem::exists(target)) {
        return key;
    }
    const auto folder = target.parent_path();
    // True only when a folder was created; the root is then synced so the new subfolder's entry
    // survives a crash.
    if (std::filesystem::create_directories(folder)) {
        sync_folder(root_);
    }
    unsigned char salt[8];
    RAND_bytes(salt, sizeof salt);
    std::string temporary = key + ".tmp";
    // Eight random bytes, one hex character each from the low nibble, give a name such as
    // "<key>.tmp3f0a9c1e".
    for (unsigned char byte : salt) {
        temporary += "0123456789abcdef"[byte & 0xF];
    }
    const auto staging = folder / temporary;
    try {
        write_all(staging, bytes);
        // Two writers of the same bytes race harmlessly: both rename identical content.
        std::filesystem::rename(staging, target);
    } catch (...) {
        // The error_code overload keeps the cleanup from throwing over the original exception.
        std::error_code ignored;
        std::filesystem::remove(staging, ignored);
        throw;
    }
    sync_folder(folder);
    return key;
}

std::string OriginalStore::get(const std::string& key) const {
    std::ifstream in(path_of(key), std::ios::binary);
    if (!in) {
        throw std::runtime_error("no stored file " + key);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool OriginalStore::contains(const std::string& key) const {
    // Checking the key first makes a malformed key give false instead of the exception path_of
    // would throw.
    return is_key(key) && std::filesystem::exists(path_of(key));
}

} // namespace korvel::documents
