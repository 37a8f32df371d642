/*
 * Copies a device in 1 MiB pieces, so a package is never held in memory whole.
 */
#include "UpdateInstaller.h"

namespace korvel {

bool UpdateInstaller::copy(QIODevice& from, QIODevice& to) {
    constexpr qint64 kPieceBytes = 1 << 20;
    while (!from.atEnd()) {
        const QByteArray piece = from.read(kPieceBytes);
        // An empty piece before atEnd() means the read failed, so it fails the copy; a short write
        // fails it too.
        if (piece.isEmpty() || to.write(piece) != piece.size()) {
            return false;
        }
    }
    return true;
}

} // namespace korvel
