/*
 * Finds embedded Brotli-compressed files by path with a linear scan, and inflates one into a
 * buffer of its recorded size.
 */
#include "AssetTable.h"

#include <QString>

#include <brotli/decode.h>

namespace korvel {

const AssetEntry* AssetTable::find(QStringView path) const {
    for (const AssetEntry& entry : m_entries) {
        if (path == QLatin1String(entry.path)) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<QByteArray> AssetTable::inflate(const AssetEntry& entry) {
    QByteArray out(qsizetype(entry.size), Qt::Uninitialized);
    std::size_t written = entry.size;
    const auto result = BrotliDecoderDecompress(entry.compressedSize, entry.data, &written,
                                                reinterpret_cast<uint8_t*>(out.data()));
    // A decoded length other than the recorded size also counts as corrupt, so a short stream is
    // never served.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || written != entry.size) {
        return std::nullopt;
    }
    return out;
}

} // namespace korvel
