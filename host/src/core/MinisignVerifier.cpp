/*
 * Checks a minisign signature file against data and a public key, answering the trusted comment
 * only after both signatures hold. The file is split into lines, stripped of '\r' and trailing
 * empty lines, and must have exactly four. Tag, key id and lengths are checked before any data is
 * read. The data is then verified either whole or as its BLAKE2b-512 digest, and the global
 * signature is verified over the file signature followed by the trusted comment.
 */
#include "MinisignVerifier.h"

#include <QBuffer>
#include <QList>

#include <sodium.h>

namespace korvel {

namespace {

// Two-byte algorithm tag, 8-byte key id and a 64-byte Ed25519 signature: 74 bytes in all.
constexpr int kSignatureLineBytes = 2 + 8 + crypto_sign_BYTES;
const QByteArray kTrustedPrefix = "trusted comment: ";

HostError refused(const QString& why) {
    return {HostError::Kind::Verification, QStringLiteral("signature refused: ") + why};
}

bool signatureHolds(const QByteArray& signature, const QByteArray& message,
                    const std::array<unsigned char, 32>& key) {
    // libsodium answers 0 only when the signature is valid for the message under the key.
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()), message.size(),
               key.data()) == 0;
}

// The digest of what is left of `data`, read in pieces so that a package never sits in memory.
QByteArray blake2b512(QIODevice& data) {
    crypto_generichash_state state;
    // No key and the 64-byte maximum output length give plain BLAKE2b-512, the digest the
    // prehashed form signs.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    while (!data.atEnd()) {
        const QByteArray piece = data.read(1 << 20);
        // An empty read before the end stops the loop instead of spinning on a device that no
        // longer delivers data.
        if (piece.isEmpty()) {
            break;
        }
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.constData()),
                                  piece.size());
    }
    QByteArray digest(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()),
                             digest.size());
    return digest;
}

} // namespace

MinisignVerifier::MinisignVerifier(MinisignPublicKey key) : m_key(key) {}

Expected<QString> MinisignVerifier::verify(const QByteArray& data,
                                           const QByteArray& signatureFile) const {
    // Wrapping the bytes in a buffer lets both overloads share one path; a freshly opened buffer
    // reads from position 0.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return verify(buffer, signatureFile);
}

Expected<QString> MinisignVerifier::verify(QIODevice& data, const QByteArray& signatureFile) const {
    // sodium_init answers 0 on first start, 1 when already started and negative only on failure,
    // so calling it on every verification is fine.
    if (sodium_init() < 0) {
        return refused(QStringLiteral("the crypto library could not start"));
    }
    QList<QByteArray> lines = signatureFile.split('\n');
    // Removing '\r' accepts signature files saved with Windows line endings.
    for (auto& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    // Only trailing empty lines are dropped, so a final newline is accepted while a blank line in
    // the middle still breaks the count of four.
    while (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    if (lines.size() != 4 || !lines[0].startsWith("untrusted comment:") ||
        !lines[2].startsWith(kTrustedPrefix)) {
        return refused(QStringLiteral("not a minisign signature file"));
    }
    const auto signatureLine = decodeBase64Strictly(lines[1]);
    const auto globalSignature = decodeBase64Strictly(lines[3]);
    if (!signatureLine || !globalSignature) {
        return refused(QStringLiteral("bad base64"));
    }
    if (signatureLine->size() != kSignatureLineBytes ||
        globalSignature->size() != crypto_sign_BYTES) {
        return refused(QStringLiteral("bad signature length"));
    }
    const QByteArray algorithm = signatureLine->left(2);
    // "Ed" is the legacy form and "ED" the prehashed one; any other tag is refused.
    if (algorithm != "Ed" && algorithm != "ED") {
        return refused(QStringLiteral("unknown signature algorithm"));
    }
    const QByteArray keyId = signatureLine->mid(2, 8);
    // The raw 8 bytes are compared directly, so the id's byte order needs no conversion here.
    if (keyId != QByteArray(reinterpret_cast<const char*>(m_key.keyId.data()), 8)) {
        return refused(QStringLiteral("signed with another key"));
    }
    const QByteArray signature = signatureLine->mid(10);
    // The legacy form signs the file itself, so it has to be read whole; its size was bounded
    // by the caller.
    const QByteArray message = algorithm == "ED" ? blake2b512(data) : data.readAll();
    if (!signatureHolds(signature, message, m_key.key)) {
        return refused(QStringLiteral("the file does not match its signature"));
    }
    // The trusted comment is the text right after the 17-byte prefix, without the line ending.
    const QByteArray trustedComment = lines[2].mid(kTrustedPrefix.size());
    // The global signature covers the 64 signature bytes followed by the comment, so a comment
    // cannot be reused with another signature.
    if (!signatureHolds(*globalSignature, signature + trustedComment, m_key.key)) {
        return refused(QStringLiteral("the trusted comment does not match its signature"));
    }
    return QString::fromUtf8(trustedComment);
}

} // namespace korvel
