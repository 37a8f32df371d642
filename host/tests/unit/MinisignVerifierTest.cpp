/*
 * Checks minisign signature checking. The verifier accepts signatures in both the prehashed and
 * the legacy form made by its key and returns their trusted comment. It refuses tampered data,
 * damaged signature lines and signatures by another key, each with its own message. The public key
 * is also read back from the base64 of its key file. Two key pairs are shared by the whole suite.
 */
#include "MinisignVerifier.h"
#include "Minisign.h"

#include <QList>

#include <gtest/gtest.h>

namespace korvel {

namespace {

// Reads the public key back from the pair's own key file text; value() assumes the text parses.
MinisignPublicKey keyOf(const MinisignKeyPair& pair) {
    return MinisignPublicKey::fromFileText(pair.publicKeyFile()).value();
}

// Replaces line `index` (0-based) of a signature file.
QByteArray withLine(const QByteArray& signature, int index, const QByteArray& line) {
    // The lines of a signature file are: 0 untrusted comment, 1 signature, 2 trusted comment, 3
    // global signature. The index must exist.
    QList<QByteArray> lines = signature.split('\n');
    lines[index] = line;
    return lines.join('\n');
}

class MinisignVerifierTest : public testing::Test {
protected:
    // Both pairs are made once for the whole suite and shared by every test in it;
    // TearDownTestSuite frees them.
    static void SetUpTestSuite() {
        signer = new MinisignKeyPair();
        stranger = new MinisignKeyPair();
    }
    static void TearDownTestSuite() {
        delete signer;
        delete stranger;
    }
    static inline MinisignKeyPair* signer = nullptr;
    static inline MinisignKeyPair* stranger = nullptr;
    const QByteArray package = QByteArray("korvel 2.0.0 package\n").repeated(100);
};

} // namespace

TEST_F(MinisignVerifierTest, AcceptsPrehashedAndLegacySignatures) {
    ASSERT_TRUE(signer->ok());
    const MinisignVerifier verifier(keyOf(*signer));
    for (const bool legacy : {false, true}) {
        const QByteArray signature = signer->sign(package, "version:2.0.0 file:korvel", legacy);
        // The decoded signature line starts with the algorithm tag: Ed for a legacy signature over
        // the raw data, ED for one over a hash of it.
        ASSERT_EQ(QByteArray::fromBase64(signature.split('\n').value(1)).left(2),
                  legacy ? "Ed" : "ED");
        const auto comment = verifier.verify(package, signature);
        ASSERT_TRUE(comment.ok()) << comment.error().message.toStdString();
        EXPECT_EQ(comment.value(), "version:2.0.0 file:korvel");
    }
}

TEST_F(MinisignVerifierTest, RefusesTamperedOrForeignSignatures) {
    ASSERT_TRUE(signer->ok() && stranger->ok());
    const MinisignVerifier verifier(keyOf(*signer));
    const QByteArray good = signer->sign(package, "version:2.0.0");
    const QByteArray goodLegacy = signer->sign(package, "version:2.0.0", true);
    QByteArray tamperedPackage = package;
    tamperedPackage[10] = 'X';
    const QByteArray signatureLine = good.split('\n')[1];

    struct Case {
        const char* why;
        QByteArray data;
        QByteArray signature;
        const char* error;
    };
    // Changing the trusted comment breaks the global signature even though the file signature
    // still holds. Cutting the signature line to 96 base64 characters leaves 72 bytes, too few for
    // a signature.
    const Case cases[] = {
        {"tampered file", tamperedPackage, good, "does not match its signature"},
        {"tampered file, legacy", tamperedPackage, goodLegacy, "does not match its signature"},
        {"truncated file", package.left(package.size() - 1), good, "does not match its signature"},
        {"tampered trusted comment", package, withLine(good, 2, "trusted comment: version:9.9.9"),
         "trusted comment does not match"},
        {"other key", package, stranger->sign(package, "version:2.0.0"), "another key"},
        {"bad base64", package,
         withLine(good, 1, signatureLine.left(20) + "*" + signatureLine.mid(21)), "bad base64"},
        {"short signature", package, withLine(good, 1, signatureLine.left(96)),
         "bad signature length"},
        {"short global signature", package, withLine(good, 3, "AAAA"), "bad signature length"},
        {"not a signature file", package, "hello", "not a minisign signature file"},
        {"empty", package, "", "not a minisign signature file"},
    };
    for (const Case& c : cases) {
        const auto result = verifier.verify(c.data, c.signature);
        ASSERT_FALSE(result.ok()) << c.why;
        EXPECT_TRUE(result.error().message.contains(QString::fromLatin1(c.error)))
            << c.why << ": " << result.error().message.toStdString();
    }
}

TEST(MinisignPublicKey, ReadsTheBase64OfTheKeyFile) {
    MinisignKeyPair pair;
    ASSERT_TRUE(pair.ok());
    const QByteArray base64 = pair.publicKeyFile().toBase64();
    const auto key = MinisignPublicKey::fromBase64File(base64);
    ASSERT_TRUE(key.ok()) << key.error().message.toStdString();
    EXPECT_TRUE(pair.publicKeyFile().contains(key.value().keyIdHex().toLatin1()));

    // minisign drops leading zeros when it prints the id (little-endian in the file)
    const QByteArray blob =
        QByteArray("Ed") + QByteArray::fromHex("21436587a9cbed0f") + QByteArray(32, '\x01');
    const auto padded = MinisignPublicKey::fromBase64File(
        (QByteArray("untrusted comment: minisign public key FEDCBA987654321\n") + blob.toBase64() +
         "\n")
            .toBase64());
    ASSERT_TRUE(padded.ok()) << padded.error().message.toStdString();
    EXPECT_EQ(padded.value().keyIdHex(), QStringLiteral("FEDCBA987654321"));
    // These are refused: empty input, text that is not base64, a key file whose key line is too
    // short, and the bare key line without its comment line.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not base64!"),
                                  QByteArray("untrusted comment: x\nAAAA").toBase64(),
                                  pair.publicKeyFile().split('\n')[1].toBase64()}) {
        EXPECT_FALSE(MinisignPublicKey::fromBase64File(bad).ok()) << bad.constData();
    }
}

} // namespace korvel
