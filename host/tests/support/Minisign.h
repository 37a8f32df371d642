#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

/// A key pair made by Debian's minisign for one test, and signatures made with it.
class MinisignKeyPair {
public:
    /// Uses an existing unencrypted secret key and its public key when given.
    explicit MinisignKeyPair(const QString& existingSecretKey = {},
                             const QString& existingPublicKey = {});

    bool ok() const { return m_ok; }
    QByteArray publicKeyFile() const;
    /// The signature file (.minisig text) of `data`; legacy signs the file itself.
    QByteArray sign(const QByteArray& data, const QString& trustedComment,
                    bool legacy = false) const;

private:
    QTemporaryDir m_dir;
    QString m_secretKey;
    QString m_publicKey;
    bool m_ok = false;
};
