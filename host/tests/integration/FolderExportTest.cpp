/*
 * End-to-end tests of exporting invoices into a local folder, run against a real service process
 * and the real host. The fixture starts the service binary with in-memory storage and the demo
 * organisation, then waits until it answers. Each test signs in to the service API as the tenant
 * administrator through `Api` and creates a business unit that exports into a temporary folder. It
 * submits generated text PDFs and polls their status, then starts the host, signs in through the
 * page and drives the client by evaluating script in it. It checks the files written, their names
 * and the status the service reports.
 */
#include "HostProcess.h"
#include "Wait.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Base URL of the service started in SetUp; the same build-time port is passed to it as --port, so
// both agree.
const QString kService = QStringLiteral("http://127.0.0.1:%1").arg(KORVEL_LOCAL_SERVICE_PORT);
const QString kRepo = QStringLiteral(KORVEL_REPO_ROOT);

// Reads a file as a JSON object; the open result is not checked, so a missing file or one whose
// top level is not an object yields an empty object.
QJsonObject readJsonFile(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Searches every tenant's users in the demo organisation file, the same file the service is
// started with, and returns an empty string when no user has that name.
QString demoPassword(const QString& user) {
    for (const auto tenant :
         readJsonFile(kRepo + "/config/demo-organisation.json")["tenants"].toArray()) {
        for (const auto account : tenant.toObject()["users"].toArray()) {
            if (account.toObject()["name"].toString() == user) {
                return account.toObject()["password"].toString();
            }
        }
    }
    return {};
}

/// One request to the local service, answered as JSON (null for an empty or failed answer).
QJsonValue call(const QByteArray& method, const QString& url, const QJsonObject& body = {},
                const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    // Each call makes its own network manager and blocks on a local event loop until the reply
    // finishes, so requests run one at a time with no event loop elsewhere.
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    // An empty body is sent as no payload at all rather than as "{}", which is what the GET
    // requests of statusOf rely on.
    QNetworkReply* reply = network.sendCustomRequest(
        request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Deletion is only scheduled, so the reply is still readable on the lines below.
    reply->deleteLater();
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    // A failed request records a non-fatal test failure naming the method, URL and error text.
    // Because it returns null, later lookups such as ["aggregate_id"] give empty strings rather
    // than stopping the test.
    if (reply->error() != QNetworkReply::NoError) {
        ADD_FAILURE() << method.toStdString() << " " << url.toStdString() << ": "
                      << reply->errorString().toStdString();
        return {};
    }
    // An array answer stays an array; every other answer is returned as the document's object.
    return answer.isArray() ? QJsonValue(answer.array()) : QJsonValue(answer.object());
}

/// The service API as the tenant administrator.
class Api {
public:
    // Signs in once, at construction, through the identity protocol that the service answers at
    // its root, using the user pool client id from the local config. If sign-in fails, the token
    // stays empty and every later request carries only "Bearer ".
    Api() {
        const QString clientId = readJsonFile(kRepo + "/config/local.json")
                                     .value("identity")
                                     .toObject()
                                     .value("userPoolClientId")
                                     .toString();
        const QJsonValue answer =
            call("POST", kService + "/",
                 {{"AuthFlow", "USER_PASSWORD_AUTH"},
                  {"ClientId", clientId},
                  {"AuthParameters", QJsonObject{{"USERNAME", "tenant.admin"},
                                                 {"PASSWORD", demoPassword("tenant.admin")}}}},
                 {{"Content-Type", "application/x-amz-json-1.1"},
                  {"X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"}});
        // The ID token is the one every later request carries.
        m_token = answer["AuthenticationResult"]["IdToken"].toString().toUtf8();
    }
    // Prefixes the path with /api/ and adds the bearer token; a path may carry its own query
    // string, as statusOf's does.
    QJsonValue operator()(const QByteArray& method, const QString& path,
                          const QJsonObject& body = {}) const {
        return call(method, kService + "/api/" + path, body,
                    {{"Authorization", "Bearer " + m_token}});
    }

private:
    QByteArray m_token;
};

// Creates an ESLOG unit that exports into folder with the envelope enabled, and returns its
// aggregate id, or an empty string when creation failed. The tests pass DIRECT_EXPORT or
// REVIEW_REQUIRED as flow.
QString createFolderUnit(const Api& api, const QString& folder, const QString& flow) {
    const QJsonObject exportConfiguration{{"name", "FolderExportConfigurationDto"},
                                          {"folder_path", folder},
                                          {"export_eslog_envelope", true}};
    const QJsonObject processing{{"name", "ProcessingConfigurationDto"}, {"processing_flow", flow}};
    // The random eight-character suffix keeps the names of units created in one service run
    // distinct.
    return api("POST", "business-units",
               {{"name", "Izvoz " + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8)},
                {"ident", ""},
                {"integration_type", "ESLOG"},
                {"read_inbox", false},
                {"extract_line_items", false},
                {"integration_configuration",
                 QJsonObject{{"export_configuration", exportConfiguration},
                             {"processing_configuration", processing}}}})["aggregate_id"]
        .toString();
}

/// A one-page text PDF of these lines, which the extraction engine reads.
QByteArray textPdf(const QStringList& lines) {
    // Selects font F1 at 12 points and starts at 72,720; each later line moves 20 units down. For
    // example, lines {"A","B"} give "BT /F1 12 Tf 72 720 Td (A) Tj 0 -20 Td (B) Tj ET".
    QString text = QStringLiteral("BT /F1 12 Tf 72 720 Td");
    for (int i = 0; i < lines.size(); ++i) {
        text += (i ? QStringLiteral(" 0 -20 Td (") : QStringLiteral(" (")) + lines[i] + ") Tj";
    }
    text += " ET";
    // Objects are numbered 1 to 5 by position: catalog, page tree, the page (595 by 842), the
    // content stream and the Helvetica font. References such as "4 0 R" depend on this order.
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << "
        "/Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text.toLatin1() +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    // Each object's byte offset is recorded before it is written, for the cross-reference table.
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Where the xref table starts; startxref at the end points here.
    const int xref = pdf.size();
    // Entry 0 is the free-list head, so the table holds objects.size() + 1 entries, six here.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets) {
        // Offsets are zero-padded to ten digits: the first object starts after the 9-byte
        // "%PDF-1.4\n" header, giving 0000000009.
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

/// What the e-SLOG of the export needs: the supplier with its VAT id, a date and the amount.
QByteArray invoicePdf(const QString& number) {
    // Under DIRECT_EXPORT the first test expects this invoice to reach CONFIRMED without a review.
    return textPdf({"RACUN st. " + number, "Dobavitelj: Testna firma d.o.o., ID za DDV: SI12345679",
                    "Datum racuna: 01.12.2026", "Znesek za placilo: 122,00 EUR"});
}

/// An invoice with every date the review asks for but the date of receipt.
QByteArray reviewedInvoicePdf(const QString& number) {
    // Carries supplier, buyer, VAT ids, number, issue, service and due dates, and totals; the date
    // of receipt is absent, so confirmInReview types it by hand.
    return textPdf(
        {"Dobavitelj d.o.o.", "Trzaska cesta 20, 1000 Ljubljana", "ID za DDV: SI11223359",
         "Kupec: Demo d.o.o., Slovenska cesta 1, 1000 Ljubljana", "ID za DDV kupca: SI12345679",
         "RACUN st. " + number, "Datum racuna: 03.03.2025", "Datum opravljene storitve: 28.02.2025",
         "Rok placila: 02.04.2025", "Osnova za DDV 22 %: 100,00 EUR", "DDV 22 %: 22,00 EUR",
         "Za placilo: 122,00 EUR"});
}

// Sends the PDF base64-encoded for processing in the unit and returns the new invoice's aggregate
// id. The tests check that exported files are named after file_name.
QString submit(const Api& api, const QString& unit, const QString& fileName,
               const QByteArray& pdf) {
    return api("POST", "v1/process-invoice",
               {{"base64file", QString::fromLatin1(pdf.toBase64())},
                {"file_name", fileName},
                {"business_unit_id", unit}})["aggregate_id"]
        .toString();
}

// Returns the status string the tests compare, such as WAITING_REVIEW, CONFIRMED, EXPORTED or
// EXPORT_ERROR, or an empty string when the request failed.
QString statusOf(const Api& api, const QString& id) {
    return api("GET", "received-invoices/" + id + "?put_in_review=false")["status"].toString();
}

// Only regular files, sorted by name; hidden ones such as leftover .part files are not listed, so
// checks for them ask for hidden files explicitly.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// %1 is filled with the password. The script returns false while the form is not rendered yet, so
// waitUntil retries. The bubbling input events let the page's bindings see values set by script.
const char* kSignIn = R"((() => {
    const type = (selector, text) => {
        const input = document.querySelector(selector);
        input.value = text;
        input.dispatchEvent(new Event('input', {bubbles: true}));
    };
    if (!document.querySelector('input[name="username"]')) return false;
    type('input[name="username"]', 'tenant.admin');
    type('input[type="password"]', '%1');
    document.querySelector('[data-testid="sign-in"]').click();
    return true;
})())";

// Types a date into the review's empty date of receipt once the form shows it; answers whether
// the field holds it.
const char* kTypeReceivedDate = R"((() => {
    const input = document.querySelector(
        '[data-field-key="received_at_date"] input:not([type="hidden"])');
    if (!input) return false;
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '01.12.2026');
    input.dispatchEvent(new Event('input', {bubbles: true}));
    input.blur();
    return input.value === '01.12.2026';
})())";

// Clicks the element of a test id once it is there; answers whether it was.
const char* kClick = R"((() => {
    const element = document.querySelector('[data-testid="%1"]');
    if (!element || element.classList.contains('v-list-item--disabled')) return false;
    element.click();
    return true;
})())";

// Every test gets a fresh in-memory service, so no units or invoices carry over. Each also gets
// its own export folder and host home, both removed with the fixture.
class FolderExport : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp stops it, and the test body is then skipped.
        ASSERT_TRUE(folder.isValid() && home.isValid());
        service.setProgram(QStringLiteral(KORVEL_SERVICE_BINARY));
        service.setArguments({"--config", kRepo + "/config/local.json", "--port",
                              QString::number(KORVEL_LOCAL_SERVICE_PORT), "--memory", "--demo-file",
                              kRepo + "/config/demo-organisation.json"});
        // The service's errors appear in the test output, beside the test's own.
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.start();
        ASSERT_TRUE(service.waitForStarted());
        // Ready once /api/tenant/me, asked without a token, answers 401. Before the service
        // listens, the status is 0, so this retries for up to 20 s.
        ASSERT_TRUE(waitUntil(
            [&] {
                QNetworkAccessManager network;
                QNetworkReply* reply =
                    network.get(QNetworkRequest(QUrl(kService + "/api/tenant/me")));
                QEventLoop loop;
                QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                loop.exec();
                reply->deleteLater();
                return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401;
            },
            20000));
    }
    void TearDown() override {
        // Asks the service to stop and waits at most 5 s for it.
        service.terminate();
        service.waitForFinished(5000);
    }

    void signIn(HostProcess& host) {
        // The host is started with an expression that becomes true once the sign-in form's
        // username field exists.
        ASSERT_TRUE(
            host.start(QStringLiteral("!!document.querySelector('input[name=\"username\"]')")))
            << host.output().toStdString();
        const QString signIn = QString::fromLatin1(kSignIn).arg(demoPassword("tenant.admin"));
        ASSERT_TRUE(waitUntil([&] { return host.eval(signIn).toBool(); }, 10000));
        // Sign-in counts as done only when the client's route becomes /dashboard.
        ASSERT_TRUE(waitUntil(
            [&] { return host.eval("location.pathname").toString() == "/dashboard"; }, 20000))
            << host.output().toStdString();
    }

    /// Opens the document in the review, types the date of receipt extraction leaves empty and
    /// confirms, the way a user does.
    void confirmInReview(HostProcess& host, const QString& invoiceId) {
        // Navigates inside the client. pushState changes the address without a load, and the
        // popstate event makes the router render it. The trailing true gives eval a plain value.
        host.eval(QStringLiteral("history.pushState({}, '', '/dashboard/%1'), "
                                 "dispatchEvent(new PopStateEvent('popstate')), true")
                      .arg(invoiceId));
        // Retries until the review form shows the receipt field and the field holds the typed
        // date.
        ASSERT_TRUE(waitUntil([&] { return host.eval(kTypeReceivedDate).toBool(); }, 20000))
            << host.output().toStdString();
        // The form stores a typed date once the typing pauses.
        QEventLoop typingPause;
        QTimer::singleShot(1000, &typingPause, &QEventLoop::quit);
        typingPause.exec();
        // Confirm comes only after the pause, so the typed date is part of what is confirmed.
        ASSERT_TRUE(click(host, "confirm-invoice"));
    }

    /// Whether the page shows a message matching the pattern.
    bool shows(HostProcess& host, const QString& pattern) {
        // The pattern goes into the page as a JavaScript string literal: encoding it in a JSON
        // array and cutting off the brackets gives a quoted, escaped string, e.g. a"b becomes
        // "a\"b". Retries for up to 20 s.
        return waitUntil(
            [&] {
                return host
                    .eval(QStringLiteral("new RegExp(%1).test(document.body.innerText)")
                              .arg(QString::fromUtf8(QJsonDocument(QJsonArray{pattern})
                                                         .toJson(QJsonDocument::Compact))
                                       .mid(1)
                                       .chopped(1)))
                    .toBool();
            },
            20000);
    }

    // Retries for up to 15 s while the element is missing or carries the disabled list-item class.
    bool click(HostProcess& host, const QString& testId) {
        return waitUntil(
            [&] { return host.eval(QString::fromLatin1(kClick).arg(testId)).toBool(); }, 15000);
    }

    /// Exports an invoice from its History dialog, the way a user does.
    void exportFromHistory(HostProcess& host, const QString& invoiceId) {
        host.eval(QStringLiteral("history.pushState({}, '', '/history/%1'), "
                                 "dispatchEvent(new PopStateEvent('popstate')), true")
                      .arg(invoiceId));
        // Waits for the dialog showing this invoice's id before any action is clicked.
        ASSERT_TRUE(waitUntil(
            [&] {
                // The dialog keeps its content when closed: only a shown one is the one opened.
                return host.eval("(e => e?.offsetParent ? e.textContent : '')"
                                 "(document.querySelector('[data-testid=\"fact-id\"]'))")
                           .toString() == invoiceId;
            },
            20000))
            << host.output().toStdString();
        // Opens the actions menu, picks export and confirms, in that order; each click waits for
        // its element to appear.
        ASSERT_TRUE(click(host, "invoice-dialog-actions"));
        ASSERT_TRUE(click(host, "action-export"));
        ASSERT_TRUE(click(host, "confirm"));
    }

    QTemporaryDir folder;
    QTemporaryDir home;
    QProcess service;
};

} // namespace

// A user's export writes three files, and exporting again adds numbered copies without touching
// the first. Two same-named invoices exported by the scheduler both keep their files.
TEST_F(FolderExport, WritesNewFilesIntoTheUnitsFolderAndTheSchedulerExportsOnItsOwn) {
    const Api api;
    const QString unit = createFolderUnit(api, folder.path(), "DIRECT_EXPORT");
    ASSERT_FALSE(unit.isEmpty());
    const QString first = submit(api, unit, "Racun 42.pdf", invoicePdf("2026-42"));
    ASSERT_TRUE(waitUntil([&] { return statusOf(api, first) == "CONFIRMED"; }, 60000));

    HostProcess host(home.path(), QStringLiteral(KORVEL_REAL_HOST));
    ASSERT_NO_FATAL_FAILURE(signIn(host));

    // A user's export: the three files, named after the document, and the invoice exported.
    exportFromHistory(host, first);
    // Three files: the PDF, the e-SLOG XML and its envelope.
    ASSERT_TRUE(waitUntil([&] { return filesIn(folder.path()).size() == 3; }, 20000))
        << filesIn(folder.path()).join(", ").toStdString() << host.output().toStdString();
    EXPECT_EQ(filesIn(folder.path()),
              (QStringList{"Racun 42.pdf", "Racun 42.xml", "Racun 42_ENVELOPE.xml"}));
    EXPECT_TRUE(waitUntil([&] { return statusOf(api, first) == "EXPORTED"; }, 10000));
    // Validates the exported XML against the e-SLOG schema in the repository; needs xmllint on
    // PATH, and exit code 0 means valid.
    QProcess xmllint;
    xmllint.start("xmllint", {"--noout", "--schema",
                              kRepo + "/service/src/documents/schema/eSLOG20_INVOIC_v200.xsd",
                              folder.filePath("Racun 42.xml")});
    // False when xmllint did not start or ran past 30 s.
    ASSERT_TRUE(xmllint.waitForFinished(30000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();

    // Again: numbered files beside the first ones, which stay as they were.
    QFile firstXml(folder.filePath("Racun 42.xml"));
    ASSERT_TRUE(firstXml.open(QIODevice::ReadOnly));
    // Snapshot of the first XML, compared after the second export.
    const QByteArray before = firstXml.readAll();
    host.eval("document.querySelector('[data-testid=\"close-invoice-dialog\"]')?.click(), true");
    // Closing goes back to the list's address; only then may the next address be opened.
    ASSERT_TRUE(waitUntil(
        [&] {
            return host
                .eval("location.pathname === '/history' && !document.querySelector("
                      "'[data-testid=\"fact-id\"]')?.offsetParent")
                .toBool();
        },
        10000));
    exportFromHistory(host, first);
    ASSERT_TRUE(waitUntil([&] { return filesIn(folder.path()).size() == 6; }, 20000))
        << filesIn(folder.path()).join(", ").toStdString();
    // A repeated name gets "(1)" before the extension; for the envelope, the number follows
    // _ENVELOPE.
    EXPECT_TRUE(filesIn(folder.path()).contains("Racun 42(1).xml"));
    EXPECT_TRUE(filesIn(folder.path()).contains("Racun 42(1).pdf"));
    EXPECT_TRUE(filesIn(folder.path()).contains("Racun 42_ENVELOPE(1).xml"));
    QFile sameXml(folder.filePath("Racun 42.xml"));
    ASSERT_TRUE(sameXml.open(QIODevice::ReadOnly));
    // The first export's XML is byte for byte unchanged.
    EXPECT_EQ(sameXml.readAll(), before);

    // Two documents of one name wait for export; the scheduler's first cycle, two minutes after
    // sign-in, exports both at once and neither set of files replaces the other.
    const QString twin = submit(api, unit, "Dvojnik.pdf", invoicePdf("2026-43"));
    const QString other = submit(api, unit, "Dvojnik.pdf", invoicePdf("2026-44"));
    ASSERT_TRUE(waitUntil(
        [&] { return statusOf(api, twin) == "CONFIRMED" && statusOf(api, other) == "CONFIRMED"; },
        60000));
    // 150 s covers the scheduler's first cycle, two minutes after sign-in, with margin.
    ASSERT_TRUE(waitUntil(
        [&] { return statusOf(api, twin) == "EXPORTED" && statusOf(api, other) == "EXPORTED"; },
        150000))
        << host.output().toStdString();
    const QStringList files = filesIn(folder.path());
    for (const char* name : {"Dvojnik.pdf", "Dvojnik.xml", "Dvojnik_ENVELOPE.xml", "Dvojnik(1).pdf",
                             "Dvojnik(1).xml", "Dvojnik_ENVELOPE(1).xml"}) {
        EXPECT_TRUE(files.contains(name)) << name << " in " << files.join(", ").toStdString();
    }
    // Twelve files: two sets of three for Racun 42 and two sets of three for Dvojnik.
    EXPECT_EQ(files.size(), 12);
    // No partial .part file remains, hidden ones included.
    EXPECT_TRUE(
        QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).filter(".part").isEmpty());
}

// Under REVIEW_REQUIRED, confirming writes the files at once. A missing folder leaves the invoice
// CONFIRMED with a message naming the folder, and a file in the folder's place sets EXPORT_ERROR.
TEST_F(FolderExport, ConfirmingInTheReviewWritesTheFilesAtOnceOrSaysWhyItCouldNot) {
    const Api api;
    // A subfolder, so it can be removed and replaced by a file while the fixture's folder stays.
    const QString target = folder.filePath("izvoz");
    ASSERT_TRUE(QDir().mkpath(target));
    const QString unit = createFolderUnit(api, target, "REVIEW_REQUIRED");
    ASSERT_FALSE(unit.isEmpty());
    const QString saved = submit(api, unit, "Shranjen.pdf", reviewedInvoicePdf("2026-51"));
    const QString lost = submit(api, unit, "Brez mape.pdf", reviewedInvoicePdf("2026-52"));
    const QString blocked = submit(api, unit, "Zaprta pot.pdf", reviewedInvoicePdf("2026-53"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return statusOf(api, saved) == "WAITING_REVIEW" &&
                   statusOf(api, lost) == "WAITING_REVIEW" &&
                   statusOf(api, blocked) == "WAITING_REVIEW";
        },
        60000));

    HostProcess host(home.path(), QStringLiteral(KORVEL_REAL_HOST));
    ASSERT_NO_FATAL_FAILURE(signIn(host));

    // Confirmed and written into the unit's folder at once, without waiting for the scheduler.
    ASSERT_NO_FATAL_FAILURE(confirmInReview(host, saved));
    // On failure, prints each form field's key, value and text to show what the review held.
    ASSERT_TRUE(waitUntil([&] { return filesIn(target).size() == 3; }, 20000))
        << filesIn(target).join(", ").toStdString()
        << host.eval("JSON.stringify([...document.querySelectorAll('[data-field-key]')].map(f => "
                     "[f.dataset.fieldKey, f.querySelector('input:not([type=hidden])')?.value, "
                     "f.innerText]))")
               .toString()
               .toStdString();
    EXPECT_EQ(filesIn(target),
              (QStringList{"Shranjen.pdf", "Shranjen.xml", "Shranjen_ENVELOPE.xml"}));
    EXPECT_TRUE(waitUntil([&] { return statusOf(api, saved) == "EXPORTED"; }, 10000));
    // Matches the message in either language the client may show.
    EXPECT_TRUE(shows(host, "Račun je bil uspešno potrjen|Invoice was successfully confirmed"));

    // The folder is gone: the message names it, and the invoice waits, confirmed, for export.
    ASSERT_TRUE(QDir(target).removeRecursively());
    ASSERT_NO_FATAL_FAILURE(confirmInReview(host, lost));
    // The path is escaped so its characters match literally in the pattern.
    EXPECT_TRUE(
        shows(host, QStringLiteral("(mape ni mogoče najti|the folder could not be found):\\s*") +
                        QRegularExpression::escape(target)))
        << host.output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return statusOf(api, lost) == "CONFIRMED"; }, 10000))
        << statusOf(api, lost).toStdString();

    // A file stands where the folder was: nothing can be saved into it.
    QFile inTheWay(target);
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    ASSERT_NO_FATAL_FAILURE(confirmInReview(host, blocked));
    EXPECT_TRUE(
        shows(host, "Napaka pri shranjevanju v lokalno mapo|Error with saving to local folder"))
        << host.output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return statusOf(api, blocked) == "EXPORT_ERROR"; }, 10000))
        << statusOf(api, blocked).toStdString();
    // Only that file remains beside nothing else: no exported file and no hidden partial one was
    // written.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"izvoz"});
}
