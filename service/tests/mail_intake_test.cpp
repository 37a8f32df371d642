/*
 * Runs mail intake end to end against a TestServer that the whole suite shares. mail() builds a
 * multipart message. deliver() puts it into the server's inbox and waits until the file lands in
 * processed, ignored or failed. The tests then read the unit's documents through the API, the
 * automatic replies through a test endpoint, and the reason file written beside a failed message.
 * Because the server is shared, each test makes its own unit with a unique mailbox and counts
 * replies as a difference. The MailDrop test instead starts two service processes, one after the
 * other, on one data directory.
 */
#include "documents/fixtures.h"
#include "support/service_process.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <chrono>
#include <fstream>
#include <thread>

using korvel::testing::TestServer;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;

// One attachment. bytes holds raw content, which mail() Base64-encodes unless content_type is
// message/rfc822.
struct File {
    std::string name;
    std::string content_type;
    std::string bytes;
};

// A small multipart message: the headers given, a line of text, then each file in Base64
// (a message/rfc822 file as it is, which is how a forwarded mail travels).
std::string mail(const std::vector<std::string>& headers, const std::vector<File>& files,
                 const std::string& boundary = "next-part") {
    // Caller headers come first, then the MIME headers and a plain text part. Every later part
    // begins with the boundary delimiter.
    std::string text;
    for (const auto& header : headers) {
        text += header + "\r\n";
    }
    text += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + boundary +
            "\"\r\n\r\n--" + boundary +
            "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
            "The invoice for March is attached.\r\n";
    for (const auto& file : files) {
        text += "--" + boundary + "\r\nContent-Type: " + file.content_type + "\r\n";
        // A message/rfc822 part gets no disposition and no encoding, and its bytes go in verbatim.
        // A nested mail must therefore use a different boundary from the outer one, which is why
        // AForwardedMail passes "inner-part".
        if (file.content_type == "message/rfc822") {
            text += "\r\n" + file.bytes + "\r\n";
            continue;
        }
        text += "Content-Disposition: attachment; filename=\"" + file.name + "\"\r\n" +
                "Content-Transfer-Encoding: base64\r\n\r\n";
        const std::string encoded = korvel::testing::base64(file.bytes);
        // Breaks the Base64 text into lines of at most 76 characters, the MIME line limit; the
        // last line may be shorter.
        for (std::size_t at = 0; at < encoded.size(); at += 76) {
            text += encoded.substr(at, 76) + "\r\n";
        }
    }
    // The closing delimiter ends in "--", which marks the end of the multipart body.
    return text + "--" + boundary + "--\r\n";
}

class MailIntakeTest : public ::testing::Test {
protected:
    // One server and one tenant admin token serve every test of the suite. Units, documents and
    // replies from earlier tests are still present in later ones.
    static void SetUpTestSuite() {
        server = new TestServer();
        token = server->id_token("tenant.admin");
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // A unit with the import mailbox `local`@ the service's inbound-mail domain.
    static std::string unit(const std::string& local, bool read_inbox, bool auto_reply,
                            const std::string& as = token) {
        // as defaults to the tenant admin token; the deactivation test passes a second tenant's
        // token instead.
        const auto made = server->api("POST", "business-units", as,
                                      json{{"name", "Enota " + local},
                                           {"ident", ""},
                                           {"integration_type", "ESLOG"},
                                           {"inbox_email", local + "@inbox.korvel.example"},
                                           {"read_inbox", read_inbox},
                                           {"notification_configuration",
                                            {{"notification_emails", json::array()},
                                             {"notify_new_document", false},
                                             {"auto_response_new_document", auto_reply},
                                             {"send_daily_summary", false}}}});
        EXPECT_EQ(made.status, 201) << made.text;
        // An empty string comes back if the response has no aggregate_id; the EXPECT above has
        // already reported the failure.
        return made.body.value("aggregate_id", "");
    }

    // Drops the message into the inbox and answers the folder it was put away in.
    static std::string deliver(const std::string& file_name, const std::string& text) {
        {
            // Written beside and renamed in, as a mail program delivers.
            std::ofstream out(server->inbox() / ("." + file_name), std::ios::binary);
            // The inner block closes the stream so the whole text is flushed before the rename.
            out << text;
        }
        // The rename makes the message appear in the inbox complete, so the service never reads a
        // half-written file.
        fs::rename(server->inbox() / ("." + file_name), server->inbox() / file_name);
        // 1500 tries of 20 ms each give about 30 seconds.
        for (int attempt = 0; attempt < 1500; ++attempt) {
            for (const char* folder : {"processed", "ignored", "failed"}) {
                if (fs::exists(server->inbox() / folder / file_name)) {
                    // Moving the file can finish before the documents do. Waiting for processing
                    // here lets callers query documents and replies at once.
                    server->app().services().received_invoices->wait_until_processed();
                    return folder;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // These texts differ from every folder name, so a timeout makes the caller's EXPECT_EQ
        // fail and shows where the message was stuck.
        return fs::exists(server->inbox() / "processing" / file_name) ? "still being read"
                                                                      : "still in the inbox";
    }

    static json documents_of(const std::string& unit_id, const std::string& as = token) {
        return server->api("GET", "received-invoices?business_unit_id=" + unit_id, as)
            .body["results"];
    }

    // Automatic replies to `address`, or to anyone when it is empty.
    static std::vector<std::string> replies_to(const std::string& address = "") {
        std::vector<std::string> replies;
        // The test endpoint lists every message the service has mailed. Only messages of kind
        // auto_response count, and each yields its code field.
        const auto mailed = server->raw("GET", "/__test__/codes", "", "");
        for (const auto& message : mailed.body["results"]) {
            if (message["kind"] == "auto_response" &&
                (address.empty() || message["to"] == address)) {
                replies.push_back(message["code"]);
            }
        }
        return replies;
    }

    // Why a message was put in failed/, or empty.
    static std::string reason_of(const std::string& file_name) {
        // Only the first line of the .reason file is read. If the file is missing, the stream
        // fails and the result is empty.
        std::ifstream in(server->inbox() / "failed" / (file_name + ".reason"));
        std::string reason;
        std::getline(in, reason);
        return reason;
    }

    static TestServer* server;
    static std::string token;
};

// The static members are defined here and set up in SetUpTestSuite.
TestServer* MailIntakeTest::server = nullptr;
std::string MailIntakeTest::token;

TEST_F(MailIntakeTest, EachMessageBecomesDocumentsOfItsUnitOrIsPutAside) {
    const std::string pdf = korvel::testing::text_pdf({"Racun 2025-031"});
    const std::string png = korvel::testing::image_file(IFF_PNG, 200, 100, 150);
    struct Case {
        std::string name;
        std::string inbox; // local part of the unit's import mailbox; empty: no unit
        bool read_inbox;
        bool auto_reply;
        std::vector<std::string> headers;
        std::vector<File> files;
        std::string folder;             // where the message is put away
        std::vector<std::string> names; // documents of the unit, by file name
        std::string replied_to;         // who gets the automatic reply; empty: nobody
    };
    // The cases cover the reply rules, the headers that choose the unit, content taken over names,
    // path-stripped file names, and the reasons a message is ignored. Inside a case, names must be
    // listed in sorted order, because the test sorts the names it finds before comparing.
    const std::vector<Case> cases = {
        {"a PDF to an inbox with replies on",
         "racuni-a",
         true,
         true,
         {"Return-Path: <dobavitelj-a@supplier.example>",
          "From: Dobavitelj <dobavitelj-a@supplier.example>", "To: racuni-a@inbox.korvel.example",
          "Subject: Racun marec", "Message-ID: <a@supplier.example>"},
         {{"racun-a.pdf", "application/pdf", pdf}},
         "processed",
         {"racun-a.pdf"},
         "dobavitelj-a@supplier.example"},
        {"the reply goes to the envelope sender, never Reply-To or From; the address matched "
         "whatever its case",
         "racuni-b",
         true,
         true,
         {"Return-Path: <odboji-b@supplier.example>", "From: direktor-b@customer.example",
          "Reply-To: tretji-b@elsewhere.example", "To: RACUNI-B@Inbox.Korvel.Example"},
         {{"racun-b.pdf", "application/pdf", pdf}},
         "processed",
         {"racun-b.pdf"},
         "odboji-b@supplier.example"},
        {"no envelope sender: no reply, whatever From and Reply-To say",
         "racuni-b2",
         true,
         true,
         {"From: dobavitelj-b2@supplier.example", "Reply-To: tretji-b2@elsewhere.example",
          "To: racuni-b2@inbox.korvel.example"},
         {{"racun-b2.pdf", "application/pdf", pdf}},
         "processed",
         {"racun-b2.pdf"},
         ""},
        {"the null envelope sender of a bounce gets no reply",
         "racuni-b3",
         true,
         true,
         {"Return-Path: <>", "From: dobavitelj-b3@supplier.example",
          "To: racuni-b3@inbox.korvel.example"},
         {{"racun-b3.pdf", "application/pdf", pdf}},
         "processed",
         {"racun-b3.pdf"},
         ""},
        {"only the topmost Return-Path counts: one written into the mail is not the envelope",
         "racuni-b4",
         true,
         true,
         {"Return-Path: <odboji-b4@supplier.example>", "Return-Path: <tretji-b4@elsewhere.example>",
          "From: dobavitelj-b4@supplier.example", "To: racuni-b4@inbox.korvel.example"},
         {{"racun-b4.pdf", "application/pdf", pdf}},
         "processed",
         {"racun-b4.pdf"},
         "odboji-b4@supplier.example"},
        {"replies off",
         "racuni-c",
         true,
         false,
         {"From: dobavitelj-c@supplier.example", "To: racuni-c@inbox.korvel.example"},
         {{"racun-c.pdf", "application/pdf", pdf}},
         "processed",
         {"racun-c.pdf"},
         ""},
        {"forwarded: only Delivered-To names the inbox",
         "racuni-d",
         true,
         true,
         {"Return-Path: <dobavitelj-d@supplier.example>", "From: dobavitelj-d@supplier.example",
          "To: prejeto@customer.example", "Delivered-To: racuni-d@inbox.korvel.example"},
         {{"racun-d.pdf", "application/pdf", pdf}},
         "processed",
         {"racun-d.pdf"},
         "dobavitelj-d@supplier.example"},
        {"a bulk message gets no reply",
         "racuni-e",
         true,
         true,
         {"Return-Path: <novice-e@supplier.example>", "From: novice-e@supplier.example",
          "To: racuni-e@inbox.korvel.example", "Precedence: bulk"},
         {{"racun-e.pdf", "application/pdf", pdf}},
         "processed",
         {"racun-e.pdf"},
         ""},
        {"an automatic message gets no reply",
         "racuni-f",
         true,
         true,
         {"Return-Path: <sistem-f@supplier.example>", "From: sistem-f@supplier.example",
          "To: racuni-f@inbox.korvel.example", "Auto-Submitted: auto-generated"},
         {{"racun-f.pdf", "application/pdf", pdf}},
         "processed",
         {"racun-f.pdf"},
         ""},
        {"a mailer daemon gets no reply",
         "racuni-g",
         true,
         true,
         {"Return-Path: <MAILER-DAEMON@supplier.example>", "From: MAILER-DAEMON@supplier.example",
          "To: racuni-g@inbox.korvel.example"},
         {{"racun-g.pdf", "application/pdf", pdf}},
         "processed",
         {"racun-g.pdf"},
         ""},
        {"another inbox of ours gets no reply",
         "racuni-h",
         true,
         true,
         {"Return-Path: <racuni-a@inbox.korvel.example>", "From: racuni-a@inbox.korvel.example",
          "To: racuni-h@inbox.korvel.example"},
         {{"racun-h.pdf", "application/pdf", pdf}},
         "processed",
         {"racun-h.pdf"},
         ""},
        {"names that lie: a PDF sent as text is read, text named .pdf is not",
         "racuni-i",
         true,
         true,
         {"Return-Path: <dobavitelj-i@supplier.example>", "From: dobavitelj-i@supplier.example",
          "To: racuni-i@inbox.korvel.example"},
         {{"racun-i.txt", "text/plain", pdf},
          {"racun-i.pdf", "application/pdf", "not a PDF at all"},
          {"skeniran-i.pdf", "application/pdf", png}},
         "processed",
         {"racun-i.txt", "skeniran-i.pdf"},
         "dobavitelj-i@supplier.example"},
        {"a file name that is a path keeps only its last part",
         "racuni-j",
         true,
         false,
         {"From: dobavitelj-j@supplier.example", "To: racuni-j@inbox.korvel.example"},
         {{"../../etc/racun-j.pdf", "application/pdf", pdf}},
         "processed",
         {"racun-j.pdf"},
         ""},
        {"an inbox that is not read",
         "racuni-k",
         false,
         true,
         {"From: dobavitelj-k@supplier.example", "To: racuni-k@inbox.korvel.example"},
         {{"racun-k.pdf", "application/pdf", pdf}},
         "ignored",
         {},
         ""},
        {"no attachment Korvel reads",
         "racuni-l",
         true,
         true,
         {"From: dobavitelj-l@supplier.example", "To: racuni-l@inbox.korvel.example"},
         {{"pogoji-l.docx", "application/octet-stream", "PK\x03\x04 a word file"}},
         "ignored",
         {},
         ""},
        {"no attachment at all",
         "racuni-m",
         true,
         true,
         {"From: dobavitelj-m@supplier.example", "To: racuni-m@inbox.korvel.example"},
         {},
         "ignored",
         {},
         ""},
        {"an address of no unit",
         "",
         true,
         true,
         {"From: dobavitelj-n@supplier.example", "To: nihce@inbox.korvel.example"},
         {{"racun-n.pdf", "application/pdf", pdf}},
         "ignored",
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case with a mailbox creates its own unit. The case with no unit makes none, so its
        // documents are not checked.
        const std::string unit_id =
            c.inbox.empty() ? "" : unit(c.inbox, c.read_inbox, c.auto_reply);
        // The mailbox name makes each file name unique; the case with no unit uses "nobody.eml".
        const std::string file = (c.inbox.empty() ? "nobody" : c.inbox) + ".eml";
        // Replies already sent by earlier cases are counted first, so only this message's reply is
        // measured.
        const std::size_t replies_before = replies_to().size();
        EXPECT_EQ(deliver(file, mail(c.headers, c.files)), c.folder);
        if (!unit_id.empty()) {
            std::vector<std::string> names;
            for (const auto& document : documents_of(unit_id)) {
                names.push_back(document["s3_location"]["original_file_name"]);
                // Every document stored from mail starts at WAITING_REVIEW and has an EMAIL
                // source.
                EXPECT_EQ(document["status"], "WAITING_REVIEW");
                EXPECT_EQ(document["source"]["type"], "EMAIL");
            }
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, c.names);
        }
        // A case expects exactly one new reply or none at all.
        EXPECT_EQ(replies_to().size() - replies_before, c.replied_to.empty() ? 0u : 1u);
        if (!c.replied_to.empty()) {
            // The reply to the expected address must name every document made from the message.
            const auto replies = replies_to(c.replied_to);
            ASSERT_EQ(replies.size(), 1u);
            for (const auto& name : c.names) {
                EXPECT_NE(replies[0].find(name), std::string::npos) << replies[0];
            }
        }
    }
}

TEST_F(MailIntakeTest, AFloodFromOneSenderIsCutAtTheLimitsAndRepliedToOnce) {
    const std::string unit_id = unit("poplava", true, true);
    const std::string pdf = korvel::testing::text_pdf({"Racun poplava"});
    // Every mail has the same sender, mailbox and PDF, and only the subject differs. The number of
    // attachments sets how much the mail tries to add.
    const auto flood = [&](int attachments, const std::string& subject) {
        std::vector<File> files;
        for (int i = 0; i < attachments; ++i) {
            files.push_back({"racun-" + std::to_string(i) + ".pdf", "application/pdf", pdf});
        }
        return mail({"Return-Path: <poplava@supplier.example>", "From: poplava@supplier.example",
                     "To: poplava@inbox.korvel.example", "Subject: " + subject},
                    files);
    };
    struct Case {
        const char* what;
        int attachments;
        std::string folder;
        std::size_t documents; // of the unit after it, in all
        std::string reason;    // part of the reason it failed
    };
    // The document counts add up across the cases. 1000 attachments give 20 and leave 980 over.
    // The next 20 bring the total to 40. Of the next 20 only 10 fit under 50. The last single one
    // fits nowhere.
    const Case cases[] = {
        {"1,000 attachments: only the first 20 are read", 1000, "failed", 20,
         "980 attachments past the 20 read of one mail"},
        {"20 more within the hour", 20, "processed", 40, ""},
        {"20 more: the hour's 50 are reached with 10", 20, "failed", 50,
         "10 documents past the 50 one sender may send a unit in an hour"},
        {"another after that makes none", 1, "failed", 50,
         "1 documents past the 50 one sender may send a unit in an hour"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The running number gives each mail its own file name and subject.
        const std::string file = "poplava-" + std::to_string(++number) + ".eml";
        EXPECT_EQ(deliver(file, flood(c.attachments, "Racuni " + std::to_string(number))),
                  c.folder);
        EXPECT_EQ(documents_of(unit_id).size(), c.documents);
        if (!c.reason.empty()) {
            EXPECT_NE(reason_of(file).find(c.reason), std::string::npos) << reason_of(file);
        }
    }
    // Four mails, one reply: the rest within the hour get none.
    EXPECT_EQ(replies_to("poplava@supplier.example").size(), 1u);
}

TEST_F(MailIntakeTest, TheSenderAndSubjectAreKeptAsTheDocumentsSource) {
    const std::string unit_id = unit("izvor", true, false);
    ASSERT_EQ(
        deliver(
            "izvor.eml",
            mail({"From: Dobavitelj <prodaja@supplier.example>", "To: izvor@inbox.korvel.example",
                  "Subject: =?UTF-8?Q?Ra=C4=8Duna_za_marec?="},
                 {{"prvi.pdf", "application/pdf", korvel::testing::text_pdf({"Prvi"})},
                  {"drugi.pdf", "application/pdf", korvel::testing::text_pdf({"Drugi"})}})),
        "processed");
    const json documents = documents_of(unit_id);
    ASSERT_EQ(documents.size(), 2u);
    // Only the address is kept, without the display name.
    EXPECT_EQ(documents[0]["source"]["from_email"], "prodaja@supplier.example");
    EXPECT_EQ(documents[0]["source"]["subject"], "Računa za marec");
    // Documents of one mail share their source, so the workspace shows them together.
    EXPECT_EQ(documents[0]["source"], documents[1]["source"]);
}

TEST_F(MailIntakeTest, AForwardedMailBringsItsAttachments) {
    const std::string unit_id = unit("posredovano", true, false);
    const std::string forwarded =
        mail({"From: dobavitelj@supplier.example", "To: prejeto@customer.example"},
             {{"posredovan.pdf", "application/pdf", korvel::testing::text_pdf({"Naprej"})}},
             "inner-part");
    // The outer attachment has an empty name and carries the whole inner mail. The document is
    // named after the PDF inside the inner mail.
    ASSERT_EQ(deliver("posredovano.eml",
                      mail({"From: prejeto@customer.example",
                            "To: posredovano@inbox.korvel.example", "Subject: Fwd: racun"},
                           {{"", "message/rfc822", forwarded}})),
              "processed");
    const json documents = documents_of(unit_id);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0]["s3_location"]["original_file_name"], "posredovan.pdf");
}

TEST_F(MailIntakeTest, AMessageReadAgainMakesNoSecondDocument) {
    // Replies are switched on, so a second reply would also show a second processing.
    const std::string unit_id = unit("dvakrat", true, true);
    const std::string text =
        mail({"Return-Path: <dvakrat@supplier.example>", "From: dvakrat@supplier.example",
              "To: dvakrat@inbox.korvel.example"},
             {{"racun.pdf", "application/pdf", korvel::testing::text_pdf({"Enkrat"})}});
    // The second time stands for a stop after the documents were stored but before the message
    // was put away: the same file is read again.
    ASSERT_EQ(deliver("dvakrat.eml", text), "processed");
    // The same text under a new file name must be recognised as a message already handled.
    ASSERT_EQ(deliver("dvakrat-znova.eml", text), "processed");
    EXPECT_EQ(documents_of(unit_id).size(), 1u);
    EXPECT_EQ(replies_to("dvakrat@supplier.example").size(), 1u);
}

TEST_F(MailIntakeTest, ADeactivatedTenantsMailboxIsNotReadUntilItIsSwitchedOnAgain) {
    // A second tenant's admin owns the unit; the operator token is the one that may switch that
    // tenant's status.
    const std::string second = server->id_token("second.admin");
    const std::string operator_token = server->id_token("operator");
    const std::string tenant_id =
        server->api("GET", "tenant/me", second).body.value("aggregate_id", "");
    const std::string unit_id = unit("druga-izklop", true, false, second);
    const auto status = [&](bool active) {
        // A 204 from the PATCH means the status was set; ASSERT inside the lambda aborts only the
        // lambda.
        ASSERT_EQ(server
                      ->api("PATCH", "tenant/" + tenant_id + "/status", operator_token,
                            json{{"active", active}})
                      .status,
                  204);
    };
    const auto message = [](const std::string& number) {
        return mail({"From: izklop@supplier.example", "To: druga-izklop@inbox.korvel.example"},
                    {{"racun-" + number + ".pdf", "application/pdf",
                      korvel::testing::text_pdf({"Racun " + number})}});
    };

    // While the tenant is inactive its mail is put in ignored and makes no document, even after
    // the tenant is switched on again.
    status(false);
    EXPECT_EQ(deliver("izklop-1.eml", message("1")), "ignored");
    status(true);
    EXPECT_EQ(deliver("izklop-2.eml", message("2")), "processed");
    const auto documents = documents_of(unit_id, second);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0]["s3_location"]["original_file_name"], "racun-2.pdf");
}

TEST_F(MailIntakeTest, WhatIsNoMailIsPutAsideAndTheReadingGoesOn) {
    const std::string unit_id = unit("po-napaki", true, false);
    // The length is given explicitly because the bytes start with a NUL: 3 control bytes, 9 of
    // text, 4 of CRLF and 2 high bytes make 18.
    EXPECT_EQ(deliver("broken.eml", std::string("\0\1\2 not mail\r\n\r\n\xff\xfe", 18)), "failed");
    {
        // Larger than any mail the service takes; never read into memory.
        std::ofstream(server->inbox() / ".huge.eml");
        fs::resize_file(server->inbox() / ".huge.eml", 49 * 1024 * 1024);
    }
    fs::rename(server->inbox() / ".huge.eml", server->inbox() / "huge.eml");
    // A link could name any file of this machine: it is not read.
    fs::create_symlink("/etc/passwd", server->inbox() / "link.eml");
    // The earlier files are checked only after a good message has gone through, which shows that
    // reading continued past them.
    EXPECT_EQ(
        deliver("po-napaki.eml",
                mail({"From: dobavitelj@supplier.example", "To: po-napaki@inbox.korvel.example"},
                     {{"racun.pdf", "application/pdf", korvel::testing::text_pdf({"Po"})}})),
        "processed");
    EXPECT_TRUE(fs::exists(server->inbox() / "failed" / "huge.eml"));
    EXPECT_NE(reason_of("huge.eml").find("larger than"), std::string::npos);
    EXPECT_FALSE(reason_of("broken.eml").empty());
    EXPECT_TRUE(fs::is_symlink(server->inbox() / "link.eml"));
    EXPECT_EQ(documents_of(unit_id).size(), 1u);
}

// A message whose handling ends the service (a test hook stands for the crash) is not read again
// at the next start: it is put aside as failed with its reason, and the reading goes on.
TEST(MailDrop, AMessageThatCrashedItsHandlingIsNotReadAgain) {
    // The directory is named with the process id and emptied first, so an earlier run leaves
    // nothing behind.
    const fs::path data_dir =
        fs::temp_directory_path() / ("korvel-mail-crash-" + std::to_string(::getpid()));
    fs::remove_all(data_dir);
    const fs::path inbox = data_dir / "inbox";
    const auto drop = [&](const std::string& name, const std::string& number) {
        // The inbox is created here in case the service has not made it yet; the dot name and
        // rename match deliver().
        fs::create_directories(inbox);
        std::ofstream(inbox / ("." + name), std::ios::binary)
            << mail({"From: padec@supplier.example", "To: padec@inbox.korvel.example"},
                    {{"racun-" + number + ".pdf", "application/pdf",
                      korvel::testing::text_pdf({"Racun " + number})}});
        fs::rename(inbox / ("." + name), inbox / name);
    };
    const auto wait_for = [](const fs::path& file) {
        // Waits up to 1000 times 20 ms, about 20 seconds, and returns whether the file appeared.
        for (int i = 0; i < 1000 && !fs::exists(file); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return fs::exists(file);
    };
    const std::string password = TestServer::demo_password("tenant.admin");
    std::string unit_id;
    {
        // Only this first process is started with the test endpoints, which the crash hook needs.
        korvel::testing::ServiceProcess first(data_dir, {"--test-endpoints"});
        httplib::Client client("127.0.0.1", first.port());
        const httplib::Headers auth = {
            {"Authorization", "Bearer " + first.id_token("tenant.admin", password)}};
        const auto made = client.Post("/api/business-units", auth,
                                      json{{"name", "Enota padec"},
                                           {"integration_type", "ESLOG"},
                                           {"inbox_email", "padec@inbox.korvel.example"},
                                           {"read_inbox", true}}
                                          .dump(),
                                      "application/json");
        ASSERT_TRUE(made);
        ASSERT_EQ(made->status, 201) << made->body;
        unit_id = json::parse(made->body)["aggregate_id"];
        // Arms the hook so that the service ends while it handles the next message.
        const auto armed = client.Post("/__test__/mail-drop/crash-at-next-message");
        ASSERT_TRUE(armed);
        ASSERT_EQ(armed->status, 204);
        drop("padec.eml", "1");
        // The service must end on its own within 30 seconds of the drop.
        ASSERT_TRUE(first.ended_within(std::chrono::seconds(30)));
    }
    // The crash left the message in processing, which is where the next start finds it.
    EXPECT_TRUE(fs::exists(inbox / "processing" / "padec.eml"));

    // The second process reuses the data directory, so it sees the same unit and the leftover
    // message.
    korvel::testing::ServiceProcess second(data_dir);
    EXPECT_TRUE(wait_for(inbox / "failed" / "padec.eml"));
    EXPECT_FALSE(fs::exists(inbox / "processing" / "padec.eml"));
    std::ifstream reason_file(inbox / "failed" / "padec.eml.reason");
    std::string reason;
    std::getline(reason_file, reason);
    // The reason must say the handling did not finish.
    EXPECT_NE(reason.find("did not finish"), std::string::npos) << reason;
    // The next message is read as usual, and only it makes a document.
    drop("naslednje.eml", "2");
    EXPECT_TRUE(wait_for(inbox / "processed" / "naslednje.eml"));
    httplib::Client client("127.0.0.1", second.port());
    const auto listed =
        client.Get("/api/received-invoices?business_unit_id=" + unit_id,
                   {{"Authorization", "Bearer " + second.id_token("tenant.admin", password)}});
    ASSERT_TRUE(listed);
    const json documents = json::parse(listed->body)["results"];
    // Only racun-2.pdf became a document, so the crashed message left none behind.
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0]["s3_location"]["original_file_name"], "racun-2.pdf");
    // Removed at the end of the test; a failing ASSERT returns early and leaves the directory,
    // which the next run clears.
    fs::remove_all(data_dir);
}

} // namespace
