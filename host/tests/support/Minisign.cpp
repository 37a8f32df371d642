/*
 * Creates or adopts a minisign key pair and signs payloads by running the minisign command-line
 * tool, then reading back the files it leaves. A pair either points at given key files or
 * generates new ones in its own temporary folder. sign writes the payload into that same folder,
 * and the signature is read from the file the tool writes beside it.
 */
#include "Minisign.h"

#include <QFile>
#include <QProcess>

namespace {

// The write channel is closed so the tool sees end of input at once. Success means a normal exit
// with code 0 within 30 seconds. A tool that is missing, crashes or hangs answers false.
bool run(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("minisign"), arguments);
    process.closeWriteChannel();
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

MinisignKeyPair::MinisignKeyPair(const QString& existingSecretKey,
                                 const QString& existingPublicKey) {
    if (!existingSecretKey.isEmpty()) {
        m_secretKey = existingSecretKey;
        m_publicKey = existingPublicKey;
        // With given keys nothing is run: ok only says that both files exist.
        m_ok = QFile::exists(m_secretKey) && QFile::exists(m_publicKey);
        return;
    }
    m_secretKey = m_dir.filePath(QStringLiteral("test.key"));
    m_publicKey = m_dir.filePath(QStringLiteral("test.pub"));
    // -W makes a secret key without a password, so the generation never stops at a prompt.
    m_ok = run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), m_publicKey,
                QStringLiteral("-s"), m_secretKey});
}

QByteArray MinisignKeyPair::publicKeyFile() const {
    return readFile(m_publicKey);
}

QByteArray MinisignKeyPair::sign(const QByteArray& data, const QString& trustedComment,
                                 bool legacy) const {
    // Every call overwrites the same payload file, so signatures must be taken one at a time.
    const QString file = m_dir.filePath(QStringLiteral("payload"));
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(data);
    out.close();
    QStringList arguments{
        QStringLiteral("-S"), QStringLiteral("-s"), m_secretKey, QStringLiteral("-m"), file,
        QStringLiteral("-t"), trustedComment};
    if (legacy) {
        arguments << QStringLiteral("-l");
    }
    // A failed run answers an empty array rather than a stale signature file.
    return run(arguments) ? readFile(file + QStringLiteral(".minisig")) : QByteArray();
}
