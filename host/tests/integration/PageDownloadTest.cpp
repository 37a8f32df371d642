/*
 * Checks where files that the page offers are saved. Scripts built here run in the page through
 * HostProcess::eval: a blob link, a data link, or a frame pointed at another origin. The fixture
 * then polls the Downloads folder under the temporary home until the file has all its bytes and
 * the engine's partial .download file is gone. One test covers files the client makes itself,
 * including a second file with the same name. The other test checks that a frame's file is kept
 * only when it comes from the service on the fixed feed port, and that refused downloads are
 * logged with their origin.
 */
#include "HostProcess.h"
#include "TestHttpServer.h"
#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every byte value, so that any text conversion on the way would show.
QByteArray allBytes(char first) {
    // Values wrap past 255, so allBytes(7) still holds each of the 256 values exactly once: it
    // runs 7 to 255 and then 0 to 6.
    QByteArray bytes(256, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(first + i);
    }
    return bytes;
}

// Writes each byte as its unsigned value, so that bytes 0x00 and 0xff become "[0,255]". The page
// rebuilds them with new Uint8Array, and no text encoding takes part.
QString jsBytes(const QByteArray& bytes) {
    QStringList values;
    for (const char b : bytes) {
        values << QString::number(quint8(b));
    }
    return QLatin1Char('[') + values.join(QLatin1Char(',')) + QLatin1Char(']');
}

// What the client does to offer a file it made in memory: a link to a blob, clicked.
QString offerBlob(const QString& name, const QByteArray& bytes) {
    // name is placed inside a single-quoted script string as it is, so it must not contain a
    // quote. The link is removed right after the click.
    return QStringLiteral("(() => { const a = document.createElement('a');"
                          " a.href = URL.createObjectURL(new Blob([new Uint8Array(%1)]));"
                          " a.download = '%2'; document.body.append(a); a.click(); a.remove();"
                          " return true; })()")
        .arg(jsBytes(bytes), name);
}

// address is placed inside a single-quoted script string as it is; the script answers true once
// the frame has been added, before anything has loaded.
QString openFrame(const QString& address) {
    return QStringLiteral("(() => { const f = document.createElement('iframe'); f.src = '%1';"
                          " document.body.append(f); return true; })()")
        .arg(address);
}

class PageDownloadTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.start()) << host.output().toStdString(); }

    QStringList saved() const {
        // Hidden files are included so that the engine's partial file can be seen, and the names
        // are sorted.
        return QDir(downloads).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QByteArray contentOf(const QString& name) const {
        QFile file(QDir(downloads).filePath(name));
        // A missing or unreadable file gives an empty array, which arrived treats as size 0.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The file is complete once it has all its bytes and the engine's partial file is gone.
    bool arrived(const QString& name, qsizetype size) const {
        return contentOf(name).size() == size &&
               !saved().contains(name + QLatin1String(".download"));
    }

    // Declared before downloads and host because members are built in declaration order, and both
    // use home's path.
    QTemporaryDir home;
    // The host runs with this home and no XDG settings, so the user's downloads folder is here.
    QString downloads = QDir(home.path()).filePath(QStringLiteral("Downloads"));
    HostProcess host{home.path()};
};

TEST_F(PageDownloadTest, FilesThePageMakesLandInTheDownloadsFolderUnderFreeNames) {
    const QByteArray first = allBytes(0);
    const QByteArray second = allBytes(7) + "second";
    const QByteArray eslog = "<?xml version=\"1.0\"?><Invoice>14</Invoice>";
    struct Case {
        QString script;
        QString name;
        QByteArray bytes;
    };
    // The second offer reuses the first file's name, so it must be saved as "Razdeljen racun
    // (1).pdf" and leave the first file untouched. The third comes from a data address, not from a
    // blob.
    const Case cases[] = {
        {offerBlob("Razdeljen racun.pdf", first), "Razdeljen racun.pdf", first},
        {offerBlob("Razdeljen racun.pdf", second), "Razdeljen racun (1).pdf", second},
        {QStringLiteral("(() => { const a = document.createElement('a'); a.href = "
                        "'data:application/xml;base64,%1'; a.download = 'eslog.xml'; "
                        "document.body.append(a); a.click(); a.remove(); return true; })()")
             .arg(QString::fromLatin1(eslog.toBase64())),
         "eslog.xml", eslog},
    };
    // The cases run one at a time, and each waits until its file is complete, so the name clash
    // happens only after the first file exists.
    for (const Case& c : cases) {
        ASSERT_TRUE(host.eval(c.script).toBool()) << c.name.toStdString();
        ASSERT_TRUE(waitUntil([&] { return arrived(c.name, c.bytes.size()); }, 15000))
            << c.name.toStdString() << ": " << saved().join(", ").toStdString() << "\n"
            << host.output().toStdString();
        EXPECT_EQ(contentOf(c.name), c.bytes) << c.name.toStdString();
    }
    // The folder must then hold exactly these three files, listed in name order.
    EXPECT_EQ(saved(),
              (QStringList{"Razdeljen racun (1).pdf", "Razdeljen racun.pdf", "eslog.xml"}));
    // The host's output must log the name the file was saved under together with the page's
    // origin.
    EXPECT_TRUE(host.output().contains("saved Razdeljen racun (1).pdf from korvel://app"))
        << host.output().toStdString();
}

TEST_F(PageDownloadTest, OnlyTheServicesFilesAreTakenFromOtherOrigins) {
    // The service must listen on the fixed port compiled into the host, because that is the origin
    // whose file this test expects to be kept. The foreign server takes any free port.
    TestHttpServer service(KORVEL_TEST_FEED_PORT);
    ASSERT_TRUE(service.isListening()) << "port " << KORVEL_TEST_FEED_PORT << " is taken";
    TestHttpServer foreign;
    const QByteArray eslog = "<?xml version=\"1.0\"?><Invoice>15</Invoice>";
    service.set("/files/racun-15.xml", {200, eslog});
    foreign.set("/files/foreign.pdf", {200, "%PDF-1.4 not ours"});
    // A page of another origin making a file of its own in a frame.
    foreign.set("/maker.html", {200,
                                "<script>const a = document.createElement('a');"
                                "a.href = URL.createObjectURL(new Blob(['not ours']));"
                                "a.download = 'made-elsewhere.pdf'; document.documentElement"
                                ".append(a); a.click();</script>",
                                "text/html"});

    // Three frames: a plain foreign file, a foreign page that makes its own blob download, and the
    // service's file with a query value that must never reach the output.
    for (const QString& address : {foreign.url("/files/foreign.pdf"), foreign.url("/maker.html"),
                                   service.url("/files/racun-15.xml?X-Amz-Signature=secret")}) {
        ASSERT_TRUE(host.eval(openFrame(address)).toBool()) << address.toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return arrived("racun-15.xml", eslog.size()); }, 15000))
        << saved().join(", ").toStdString() << "\n"
        << host.output().toStdString();
    EXPECT_EQ(contentOf("racun-15.xml"), eslog);

    const QString foreignOrigin = QStringLiteral("http://127.0.0.1:%1").arg(foreign.port());
    ASSERT_TRUE(waitUntil(
        [&] {
            const QString log = host.output();
            return log.contains("download of foreign.pdf from " + foreignOrigin + " refused") &&
                   log.contains("download of made-elsewhere.pdf from " + foreignOrigin +
                                " refused");
        },
        15000))
        << host.output().toStdString();
    // Only the service's file may have been saved, and neither the folder nor the log may show the
    // query value.
    EXPECT_EQ(saved(), QStringList{"racun-15.xml"});
    EXPECT_FALSE(host.output().contains("secret"));
}

} // namespace
