#pragma once

#include "HostError.h"

#include <QByteArray>

#include <array>

namespace korvel {

/// An Ed25519 public key in minisign's format, with the id that signatures name.
struct MinisignPublicKey {
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 32> key{};

    /// Parses the two-line public key file ("untrusted comment: ..." and the key line).
    static Expected<MinisignPublicKey> fromFileText(const QByteArray& text);
    /// Parses the base64 encoding of that file, as the settings of the build hold it.
    static Expected<MinisignPublicKey> fromBase64File(const QByteArray& base64);

    QString keyIdHex() const;
};

/// Strict base64: refuses anything but the standard alphabet with correct padding.
std::optional<QByteArray> decodeBase64Strictly(const QByteArray& text);

} // namespace korvel
