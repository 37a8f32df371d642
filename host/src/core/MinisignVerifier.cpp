#include "MinisignVerifier.h"

#include <QList>

#include <sodium.h>

namespace korvel {

namespace {

constexpr int kSignatureLineBytes = 2 + 8 + crypto_sign_BYTES;
const QByteArray kTrustedPrefix = "trusted comment: ";

HostError refused(const QString& why) {
    return {HostError::Kind::Verification, QStringLiteral("signature refused: ") + why};
}

bool signatureHolds(const QByteArray& signature, const QByteArray& message,
                    const std::array<unsigned char, 32>& key) {
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()), message.size(),
               key.data()) == 0;
}

QByteArray blake2b512(const QByteArray& data) {
    QByteArray digest(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                       reinterpret_cast<const unsigned char*>(data.constData()), data.size(),
                       nullptr, 0);
    return digest;
}

} // namespace

MinisignVerifier::MinisignVerifier(MinisignPublicKey key) : m_key(key) {}

Expected<QString> MinisignVerifier::verify(const QByteArray& data,
                                           const QByteArray& signatureFile) const {
    if (sodium_init() < 0) {
        return refused(QStringLiteral("the crypto library could not start"));
    }
    QList<QByteArray> lines = signatureFile.split('\n');
    for (auto& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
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
    if (algorithm != "Ed" && algorithm != "ED") {
        return refused(QStringLiteral("unknown signature algorithm"));
    }
    const QByteArray keyId = signatureLine->mid(2, 8);
    if (keyId != QByteArray(reinterpret_cast<const char*>(m_key.keyId.data()), 8)) {
        return refused(QStringLiteral("signed with another key"));
    }
    const QByteArray signature = signatureLine->mid(10);
    const QByteArray message = algorithm == "ED" ? blake2b512(data) : data;
    if (!signatureHolds(signature, message, m_key.key)) {
        return refused(QStringLiteral("the file does not match its signature"));
    }
    const QByteArray trustedComment = lines[2].mid(kTrustedPrefix.size());
    if (!signatureHolds(*globalSignature, signature + trustedComment, m_key.key)) {
        return refused(QStringLiteral("the trusted comment does not match its signature"));
    }
    return QString::fromUtf8(trustedComment);
}

} // namespace korvel
