#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvel::documents {

// Files kept by their SHA-256, so a document submitted twice is stored once and a stored file
// can never change under its key. A file is complete on disk (written, synced, renamed, folder
// synced) before put() returns, so an answer never names a file a crash could lose.
class OriginalStore {
public:
    explicit OriginalStore(std::filesystem::path root);

    // The key (hex SHA-256) of the stored bytes.
    std::string put(std::string_view bytes) const;
    // Throws std::runtime_error when no file has the key.
    std::string get(const std::string& key) const;
    bool contains(const std::string& key) const;

private:
    std::filesystem::path path_of(const std::string& key) const;

    std::filesystem::path root_;
};

} // namespace korvel::documents
