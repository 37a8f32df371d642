/*
 * Parses minisign public keys into an 8-byte key id and a 32-byte Ed25519 key, either from the
 * file's text or from a base64 encoding of that whole text, which is decoded and then parsed the
 * same way. Every failure comes back as a Verification error. The key id can also be shown as
 * upper-case hex in minisign's form.
 */
#include "MinisignPublicKey.h"

#include <QList>

#include <algorithm>

namespace korvel {

namespace {

HostError malformed(const QString& what) {
    return {HostError::Kind::Verification, QStringLiteral("malformed public key: ") + what};
}

// Minisign writes the key id little-endian and shows it most significant byte first.
QString hexOfKeyId(const std::array<unsigned char, 8>& id) {
    QByteArray reversed(reinterpret_cast<const char*>(id.data()), id.size());
    std::reverse(reversed.begin(), reversed.end());
    // minisign writes the id without leading zeros; match it so the id can be found in its files
    QString hex = QString::fromLatin1(reversed.toHex().toUpper());
    // Example: id bytes 34 12 00 00 00 00 00 00 reverse to 0000000000001234 and print as 1234; an
    // all-zero id keeps one digit, "0".
    while (hex.size() > 1 && hex.startsWith(QLatin1Char('0'))) {
        hex.remove(0, 1);
    }
    return hex;
}

} // namespace

std::optional<QByteArray> decodeBase64Strictly(const QByteArray& text) {
    // The flag rejects characters outside the alphabet, and the length check also refuses unpadded
    // text, so "QQ" fails while "QQ==" passes.
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result || text.size() % 4 != 0) {
        return std::nullopt;
    }
    return *result;
}

Expected<MinisignPublicKey> MinisignPublicKey::fromFileText(const QByteArray& text) {
    // Trimming first tolerates a final newline; the key line is trimmed again to drop a '\r' left
    // by Windows line endings.
    const QList<QByteArray> lines = text.trimmed().split('\n');
    if (lines.size() != 2 || !lines[0].startsWith("untrusted comment:")) {
        return malformed(QStringLiteral("expected a comment line and a key line"));
    }
    const auto raw = decodeBase64Strictly(lines[1].trimmed());
    if (!raw) {
        return malformed(QStringLiteral("key line is not base64"));
    }
    // The 42 bytes are a two-byte algorithm tag, the key id at offset 2 and the key at offset 10.
    if (raw->size() != 42 || !raw->startsWith("Ed")) {
        return malformed(QStringLiteral("key line is not an Ed25519 key of 42 bytes"));
    }
    MinisignPublicKey key;
    std::copy_n(raw->constData() + 2, 8, key.keyId.begin());
    std::copy_n(raw->constData() + 10, 32, key.key.begin());
    return key;
}

Expected<MinisignPublicKey> MinisignPublicKey::fromBase64File(const QByteArray& base64) {
    const auto file = decodeBase64Strictly(base64.trimmed());
    if (!file) {
        return malformed(QStringLiteral("not base64"));
    }
    return fromFileText(*file);
}

QString MinisignPublicKey::keyIdHex() const {
    return hexOfKeyId(keyId);
}

} // namespace korvel
