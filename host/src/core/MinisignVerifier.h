#pragma once

#include "MinisignPublicKey.h"

class QIODevice;

namespace korvel {

/// Checks minisign signatures: legacy ("Ed", the file itself signed) and prehashed
/// ("ED", its BLAKE2b-512 digest signed), the key id, and the signed trusted comment.
class MinisignVerifier {
public:
    explicit MinisignVerifier(MinisignPublicKey key);

    /// Verifies `data` against the text of a .minisig file; answers the trusted comment.
    Expected<QString> verify(const QByteArray& data, const QByteArray& signatureFile) const;
    /// The same for what is left of `data`, which is read to its end.
    Expected<QString> verify(QIODevice& data, const QByteArray& signatureFile) const;

private:
    MinisignPublicKey m_key;
};

} // namespace korvel
