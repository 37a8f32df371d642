/*
 * Runs the real host against a locally started service and drives the client page by evaluating
 * JavaScript in it. The fixture starts the service with the demo organisation in memory and a
 * temporary releases folder, waits until the service's request log answers, and stops it
 * afterwards. The tests cover company sign-on, the desktop headers the service receives, the
 * update dialog, the native folder picker and file drops. Helpers read demo accounts, build a
 * small PDF and perform drops through an outside drag tool.
 */
#include "HostProcess.h"
#include "NativeDialog.h"
#include "Wait.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The real host, built for the local profile, talks to the local service on its fixed port.
const QString kService = QStringLiteral("http://127.0.0.1:%1").arg(KORVEL_LOCAL_SERVICE_PORT);

// Blocks in a local event loop until the reply finishes. Any network error yields an empty
// document, so callers can poll with isObject without handling errors.
QJsonDocument getJson(const QString& url) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // deleteLater takes effect only when control returns to an event loop, so the reply can still
    // be read on the next line.
    reply->deleteLater();
    return reply->error() == QNetworkReply::NoError ? QJsonDocument::fromJson(reply->readAll())
                                                    : QJsonDocument();
}

/// One field of a demo account, read from the demo organisation the service loads.
QString demoAccount(const QString& user, const char* field) {
    // A missing file or an unknown user gives an empty string, which callers pass on as it is.
    QFile file(QStringLiteral(KORVEL_REPO_ROOT "/config/demo-organisation.json"));
    file.open(QIODevice::ReadOnly);
    for (const auto tenant :
         QJsonDocument::fromJson(file.readAll()).object().value("tenants").toArray()) {
        for (const auto account : tenant.toObject().value("users").toArray()) {
            // The first tenant found with a user of that name provides the field.
            if (account.toObject().value("name").toString() == user) {
                return account.toObject().value(QLatin1String(field)).toString();
            }
        }
    }
    return {};
}

/// A one-page text PDF with `lines` on it, written out object by object.
QByteArray textPdf(const QStringList& lines) {
    // BT and ET bracket a text object. 72 770 Td sets the first baseline near the top of the 595
    // by 842 page, and each line then moves 18 points down.
    QByteArray text = "BT /F1 12 Tf 72 770 Td";
    for (const QString& line : lines) {
        text += " (" + line.toLatin1() + ") Tj 0 -18 Td";
    }
    text += " ET";
    // Objects are numbered from 1 in list order, and the references 2 0 R to 5 0 R depend on that
    // order. The content stream's Length is the byte count of text.
    const QByteArrayList objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R "
        ">> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    // The xref table has one entry per object plus the free entry 0, so five objects give a count
    // of 6.
    QByteArray table =
        "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int i = 0; i < objects.size(); ++i) {
        // Each offset is taken before its object is appended, so it points at that object's "n 0
        // obj" line. For example, the first object starts at 9, just after the 9-byte header, and
        // is written as 0000000009.
        table += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // startxref names the byte where the xref table begins, which is right after the last object.
    const QByteArray start = QByteArray::number(pdf.size());
    return pdf + table + "trailer << /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + start + "\n%%EOF\n";
}

/// Drags `file` from another X client onto the host's window and drops it at the middle of the
/// page element `selector`: "accepted", "refused", or empty when the drag failed.
QString dropOn(HostProcess& host, const QString& selector, const QString& file) {
    const QJsonObject box =
        QJsonDocument::fromJson(host.eval("JSON.stringify(document.querySelector('" + selector +
                                          "').getBoundingClientRect())")
                                    .toString()
                                    .toUtf8())
            .object();
    // The drop point is the centre of the element's viewport box. For example, left 100 and width
    // 50 give x = 125.
    const int x = int(box["left"].toDouble() + box["width"].toDouble() / 2);
    const int y = int(box["top"].toDouble() + box["height"].toDouble() / 2);
    return runTool(QStringLiteral(KORVEL_DROP_FILES),
                   {host.windowId(), QString::number(x), QString::number(y), file});
}

/// The local service with a fresh in-memory demo organisation and an update feed folder of
/// the test's own.
class DesktopSession : public ::testing::Test {
protected:
    void SetUp() override {
        // Both temporary folders must exist: releases is handed to the service, and home to each
        // host.
        ASSERT_TRUE(releases.isValid() && home.isValid());
        service.setProgram(QStringLiteral(KORVEL_SERVICE_BINARY));
        // The releases folder goes to the service as --releases-dir, which is where offerUpdate
        // later writes latest.json.
        service.setArguments({"--config", KORVEL_REPO_ROOT "/config/local.json", "--port",
                              QString::number(KORVEL_LOCAL_SERVICE_PORT), "--memory",
                              "--test-endpoints", "--demo-file",
                              KORVEL_REPO_ROOT "/config/demo-organisation.json", "--releases-dir",
                              releases.path()});
        // ForwardedErrorChannel sends the service's error output straight into the test's output.
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.start();
        ASSERT_TRUE(service.waitForStarted());
        // The service counts as ready once its request log returns a JSON object. Up to 20 s are
        // allowed for that.
        ASSERT_TRUE(
            waitUntil([&] { return getJson(kService + "/__test__/requests").isObject(); }, 20000))
            << "the local service did not answer on " << kService.toStdString();
    }
    void TearDown() override {
        // terminate asks the service to stop, and the test waits at most 5 s for it to finish.
        service.terminate();
        service.waitForFinished(5000);
    }

    // Writes latest.json with a single linux-x86_64 package whose url points back at the local
    // service. %1 fills the version in both places it appears, and %2 fills the service address.
    void offerUpdate(const QString& version) {
        QFile manifest(QDir(releases.path()).filePath("latest.json"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write(QStringLiteral(R"({"version": "%1", "notes": "Hitrejši izvoz",
            "pub_date": "2026-12-01T10:00:00Z", "platforms": {"linux-x86_64": {"url":
            "%2/download/releases/korvel-%1", "signature": "c2lnbmF0dXJl", "size": 1}}})")
                           .arg(version, kService)
                           .toUtf8());
    }

    // Signs tenant.admin in on the password page; true once the dashboard shows.
    static bool signIn(HostProcess& host);

    QTemporaryDir releases;
    QTemporaryDir home;
    QProcess service;
};

// %1 is the password. Dispatching an input event after each assignment lets the page's bindings
// see the new value. The script returns false while either field is missing, so waitUntil retries
// it.
const char* kSignIn = R"((() => {
    const type = (selector, text) => {
        const input = document.querySelector(selector);
        input.value = text;
        input.dispatchEvent(new Event('input', {bubbles: true}));
    };
    if (!document.querySelector('input[name="username"]') ||
        !document.querySelector('input[type="password"]')) return false;
    type('input[name="username"]', 'tenant.admin');
    type('input[type="password"]', '%1');
    document.querySelector('[data-testid="sign-in"]').click();
    return true;
})())";

// Clicks the company sign-on opener when it is shown, then fills the email field. It returns false
// until that field exists, so one round of the poll can open the panel and a later round submits.
const char* kStartCompanySignOn = R"((() => {
    const open = document.querySelector('[data-testid="open-sso"]');
    if (open) open.click();
    const email = document.querySelector('[data-testid="sso-email"] input');
    if (!email) return false;
    email.value = '%1';
    email.dispatchEvent(new Event('input', {bubbles: true}));
    document.querySelector('[data-testid="sso-submit"]').click();
    return true;
})())";

// The local service's stand-in for the company's identity provider: a plain form.
const char* kSignInAtProvider = R"((() => {
    const form = document.querySelector('form[action="/oauth2/idpresponse"]');
    if (!form) return false;
    form.email.value = '%1';
    form.password.value = '%2';
    form.submit();
    return true;
})())";

// Clicks the row menu of the unit named %1, then its edit entry.
const char* kEditUnit = R"((() => {
    const row = [...document.querySelectorAll('[data-testid="business-unit-table"] tbody tr')]
        .find(r => r.innerText.includes('%1'));
    if (!row) return false;
    row.querySelector('[data-testid^="unit-menu-"]').click();
    const edit = document.querySelector('[data-testid="unit-edit"]');
    if (!edit) return false;
    edit.click();
    return true;
})())";

// Opens the business-unit choice of the workspace and picks the unit named %1.
const char* kChooseUnit = R"((() => {
    const option = [...document.querySelectorAll('.v-overlay .v-list-item')]
        .find(item => item.innerText.includes('%1'));
    if (option) {
        option.click();
        return false;
    }
    const field = document.querySelector('[data-testid="business-unit-select"] .v-field');
    if (!field) return false;
    field.dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));
    field.click();
    return !!document.querySelector('[data-testid="drawer-upload"]');
})())";

} // namespace

// Two polls run in turn: first typing until the form takes the credentials (10 s), then reading
// the path until it is /dashboard (20 s). The result is false if either poll times out.
bool DesktopSession::signIn(HostProcess& host) {
    // The sign-in page may still be settling into place; typing is retried until it takes.
    const QString typed = QString::fromLatin1(kSignIn).arg(demoAccount("tenant.admin", "password"));
    return waitUntil([&] { return host.eval(typed).toBool(); }, 10000) &&
           waitUntil([&] { return host.eval("location.pathname").toString() == "/dashboard"; },
                     20000);
}

// Follows company sign-on out to the service's provider page and back to the client origin. It
// checks that the bridge is absent while away from the client and present again at the end.
TEST_F(DesktopSession, CompanySignOnLeavesForTheHostedPagesAndComesBackSignedIn) {
    HostProcess host(home.path(), QStringLiteral(KORVEL_REAL_HOST));
    ASSERT_TRUE(
        host.start(QStringLiteral("!!document.querySelector('[data-testid=\"open-sso\"]')")))
        << host.output().toStdString();
    const QString email = demoAccount("tenant.admin", "email");
    ASSERT_TRUE(waitUntil(
        [&] { return host.eval(QString::fromLatin1(kStartCompanySignOn).arg(email)).toBool(); },
        10000));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The provider pages come from the local service, so leaving the client shows up as an
            // href under kService.
            return host.eval("location.href").toString().startsWith(kService + "/oauth2/authorize");
        },
        20000))
        << host.output().toStdString();
    // The company's page runs without the bridge: it is not the client's origin.
    EXPECT_EQ(host.eval("typeof window.__KORVEL_HOST__").toString(), "undefined");
    const QString signIn =
        QString::fromLatin1(kSignInAtProvider).arg(email, demoAccount("tenant.admin", "password"));
    ASSERT_TRUE(waitUntil([&] { return host.eval(signIn).toBool(); }, 10000));
    // Signed in, and the one-time code has been taken out of the address.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Comparing origin, path and search, with no hash, requires an empty query string.
            // That shows the code was removed from the address after sign-on.
            return host.eval("location.origin + location.pathname + location.search").toString() ==
                       "korvel://app/dashboard" &&
                   host.eval("!!document.querySelector('[data-testid=\"account-menu\"]')").toBool();
        },
        20000))
        << host.output().toStdString() << host.eval("location.href").toString().toStdString();
    // The account menu names the user who signed in at the company's page.
    host.eval("document.querySelector('[data-testid=\"account-menu\"]').click(), true");
    // The click above is written as a comma expression ending in true, so eval returns a plain
    // value.
    EXPECT_TRUE(waitUntil(
        [&] { return host.eval("document.body.innerText.includes('" + email + "')").toBool(); },
        5000));
    EXPECT_EQ(host.eval("typeof window.__KORVEL_HOST__").toString(), "object");
}

TEST_F(DesktopSession, SignsInAndTellsTheServiceWhichDesktopIsCalling) {
    HostProcess host(home.path(), QStringLiteral(KORVEL_REAL_HOST));
    ASSERT_TRUE(host.start(QStringLiteral("!!document.querySelector('input[name=\"username\"]') && "
                                          "!!document.querySelector('input[type=\"password\"]')")))
        << host.output().toStdString();
    ASSERT_TRUE(signIn(host)) << host.output().toStdString();

    const QString platform = host.eval("window.__KORVEL_HOST__.platform").toString();
    const QString machineId =
        host.eval("window.__KORVEL_HOST__.invoke('getMachineUid', {}).then(answer => answer.id)")
            .toString();
    QJsonObject tenantMe;
    // If /api/tenant/me was requested more than once, the last logged request is the one checked.
    for (const auto request :
         getJson(kService + "/__test__/requests").object().value("results").toArray()) {
        if (request.toObject().value("path").toString() == "/api/tenant/me") {
            tenantMe = request.toObject();
        }
    }
    ASSERT_FALSE(tenantMe.isEmpty());
    EXPECT_TRUE(tenantMe["authorization"].toBool());
    EXPECT_FALSE(platform.isEmpty());
    // The platform must be a desktop value rather than web.
    EXPECT_NE(platform, "web");
    EXPECT_EQ(tenantMe["X-Application-Platform"].toString(), platform);
    EXPECT_EQ(tenantMe["X-Application-Version"].toString(), KORVEL_VERSION);
    EXPECT_FALSE(machineId.isEmpty());
    EXPECT_EQ(tenantMe["X-Machine-ID"].toString(), machineId);

    // The tokens live in the host's persistent profile, so a reload keeps the session.
    host.eval("setTimeout(() => location.reload(), 0), true");
    // A navigation type of reload shows the page really reloaded, rather than still showing its
    // first load.
    EXPECT_TRUE(waitUntil(
        [&] {
            return host.eval("performance.getEntriesByType('navigation')[0]?.type").toString() ==
                       "reload" &&
                   host.eval("location.pathname").toString() == "/dashboard" &&
                   host.eval("!!document.querySelector('[data-testid=\"account-menu\"]')").toBool();
        },
        20000))
        << host.output().toStdString();
}

TEST_F(DesktopSession, ShowsTheUpdateDialogWhenTheFeedOffersANewerVersion) {
    // 9.9.9 is offered, and the page is expected to show the update-now control together with that
    // version.
    offerUpdate("9.9.9");
    HostProcess host(home.path(), QStringLiteral(KORVEL_REAL_HOST));
    // #app > * holds once the client has rendered anything at all.
    ASSERT_TRUE(host.start(QStringLiteral("!!document.querySelector('#app > *')")))
        << host.output().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            return host
                .eval("!!document.querySelector('[data-testid=\"update-now\"]') && "
                      "document.body.innerText.includes('9.9.9')")
                .toBool();
        },
        20000))
        << host.output().toStdString();
}

TEST_F(DesktopSession, ShowsNoUpdateWhenTheFeedOffersTheRunningVersion) {
    // Offers exactly the version that is running.
    offerUpdate(KORVEL_VERSION);
    HostProcess host(home.path(), QStringLiteral(KORVEL_REAL_HOST));
    ASSERT_TRUE(host.start(QStringLiteral("!!document.querySelector('input[name=\"username\"]')")))
        << host.output().toStdString();
    // The check runs as the page starts; once the feed has been asked, nothing may appear.
    ASSERT_TRUE(waitUntil([&] { return host.output().contains("checking for updates"); }, 10000));
    // After the log shows the check, 1.5 s of event processing give the page time to raise a
    // dialog before the test asserts that none appeared.
    QEventLoop settle;
    QTimer::singleShot(1500, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_FALSE(host.eval("!!document.querySelector('[data-testid=\"update-now\"]')").toBool());
}

// A business unit's export folder is chosen in the system's folder dialog, not typed.
TEST_F(DesktopSession, TheFolderPickerFillsTheExportFolderOfABusinessUnit) {
    QTemporaryDir exports;
    ASSERT_TRUE(QDir(exports.path()).mkpath(QStringLiteral("Prejeti")));
    const QString folder = QDir(exports.path()).filePath(QStringLiteral("Prejeti"));
    HostProcess host(home.path(), QStringLiteral(KORVEL_REAL_HOST));
    ASSERT_TRUE(host.start(QStringLiteral("!!document.querySelector('input[name=\"username\"]')")))
        << host.output().toStdString();
    ASSERT_TRUE(signIn(host)) << host.output().toStdString();
    host.eval("location.href = 'korvel://app/settings/business-units', true");
    ASSERT_TRUE(waitUntil(
        [&] { return host.eval(QString::fromLatin1(kEditUnit).arg("e-SLOG v mapo")).toBool(); },
        20000))
        << host.output().toStdString();
    const QString choose =
        QStringLiteral("document.querySelector('[data-testid=\"choose-folder\"]')");
    // The folder button is clicked only once it exists and is enabled.
    ASSERT_TRUE(waitUntil(
        [&] { return host.eval("!!" + choose + " && !" + choose + ".disabled").toBool(); }, 10000));
    host.eval(choose + ".click(), true");

    // The folder is chosen in the native dialog, outside the page, so only the input's value shows
    // the outcome.
    ASSERT_TRUE(nativeDialog::answer("Izberite mapo", "Return", folder));
    EXPECT_TRUE(waitUntil(
        [&] {
            return host.eval("document.querySelector('[data-testid=\"export-path\"] input').value")
                       .toString() == folder;
        },
        5000))
        << host.eval("document.querySelector('[data-testid=\"export-path\"] input').value")
               .toString()
               .toStdString();
}

// Files dragged in from the desktop reach the page's drop zones; where no zone takes them, the
// window refuses them rather than opening the file in place of the client.
TEST_F(DesktopSession, ADocumentDroppedOnTheWindowReachesTheWaitingReviewList) {
    // A base-36 millisecond stamp gives each run its own file name, so the list check below cannot
    // match a document from an earlier run.
    const QString name =
        QStringLiteral("racun-%1.pdf").arg(QDateTime::currentMSecsSinceEpoch(), 0, 36);
    const QString path = QDir(home.path()).filePath(name);
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(textPdf(
        {"RACUN st. 2026-0117", "Datum racuna: 01.12.2026", "Skupaj za placilo: 122,00 EUR"}));
    pdf.close();

    HostProcess host(home.path(), QStringLiteral(KORVEL_REAL_HOST));
    ASSERT_TRUE(host.start(QStringLiteral("!!document.querySelector('input[name=\"username\"]')")))
        << host.output().toStdString();
    // Drops are tried only once the client shows /login.
    ASSERT_TRUE(
        waitUntil([&] { return host.eval("location.pathname").toString() == "/login"; }, 10000));
    // Nothing on the sign-in page takes files; one dropped there must not replace the client.
    EXPECT_FALSE(dropOn(host, "[data-testid=\"sign-in\"]", path).isEmpty());
    // The host output is searched for its "navigation to file:" line. No such navigation may
    // appear within 2 s of the drop on the sign-in page.
    const auto navigated = [&] { return host.output().contains("navigation to file:"); };
    EXPECT_FALSE(waitUntil(navigated, 2000)) << host.output().toStdString();
    EXPECT_EQ(host.eval("location.pathname").toString(), "/login");

    ASSERT_TRUE(signIn(host)) << host.output().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return host.eval(QString::fromLatin1(kChooseUnit).arg("e-SLOG v mapo")).toBool(); },
        20000))
        << host.output().toStdString();
    // The upload zone exists only after a unit has been chosen, and kChooseUnit returns true once
    // the zone is there.
    ASSERT_EQ(dropOn(host, "[data-testid=\"drawer-upload\"]", path), "accepted")
        << host.output().toStdString();
    EXPECT_EQ(host.eval("location.pathname").toString(), "/dashboard");

    // Extraction runs in the background; the list shows the document once it waits for review.
    const QString listed = "[...document.querySelectorAll('[data-list-item]')].some(item => "
                           "item.innerText.includes('" +
                           name + "'))";
    bool shown = false;
    // Allows up to 30 refreshes with 2 s of polling after each, about a minute in all for
    // extraction to finish.
    for (int refresh = 0; refresh < 30 && !shown; ++refresh) {
        host.eval("document.querySelector('[data-testid=\"refresh\"]')?.click(), true");
        shown = waitUntil([&] { return host.eval(listed).toBool(); }, 2000);
    }
    EXPECT_TRUE(shown) << host.output().toStdString();
    // Checked again at the end, so a navigation that happened late after the accepted drop is also
    // caught.
    EXPECT_FALSE(navigated());
}
