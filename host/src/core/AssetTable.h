#pragma once

#include <QByteArray>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <span>

namespace korvel {

/// One embedded file of the client's web build, compressed with Brotli.
struct AssetEntry {
    const char* path; ///< address path under the client origin, e.g. "/assets/index-3f2a.js"
    const char* mimeType;
    const unsigned char* data;
    std::size_t compressedSize;
    std::size_t size;
};

/// The client's web build as compiled into the executable.
class AssetTable {
public:
    explicit AssetTable(std::span<const AssetEntry> entries) : m_entries(entries) {}

    const AssetEntry* find(QStringView path) const;
    std::size_t size() const { return m_entries.size(); }
    /// The decompressed file, or nothing when the entry is corrupt.
    static std::optional<QByteArray> inflate(const AssetEntry& entry);

private:
    std::span<const AssetEntry> m_entries;
};

/// Defined by the source file generated from the web build of each executable.
AssetTable embeddedAssets();

} // namespace korvel
