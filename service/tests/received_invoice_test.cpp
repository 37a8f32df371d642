/*
 * Exercises the received-invoice API end to end against one TestServer shared by the whole suite.
 * It covers intake of each accepted file kind and refusal of bad submissions, byte-exact storage,
 * size limits and idempotency keys. It also covers review and export locks with their idle
 * release, confirm validation, duplicates and merging, export files and their signed addresses,
 * status actions, tenant isolation, paging and filters, demo data and batch splitting. The fixture
 * logs in six users once and sorts business units into keys by name. Helpers submit files, wait
 * for background processing with settle(), read records and events, and fetch file addresses bare.
 * Because all tests share one server, most of them check their own records or counts relative to a
 * `before` value.
 */
#include "documents/fixtures.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using korvel::testing::Answer;
using korvel::testing::TestServer;
using nlohmann::json;
namespace fixtures = korvel::testing;
using korvel::testing::base64;

namespace {

// Parses the bytes in memory with QPDF and counts their pages. Unreadable input makes QPDF throw,
// which fails the calling test.
int pdf_pages(const std::string& pdf) {
    QPDF document;
    document.processMemoryFile("answer", pdf.data(), pdf.size());
    return static_cast<int>(QPDFPageDocumentHelper(document).getAllPages().size());
}

// Concatenates the UTF-8 text of every page as poppler extracts it. If poppler cannot load the
// bytes, `document` is null, the loop never runs and the result is empty.
std::string pdf_text(const std::string& pdf) {
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    std::string text;
    for (int i = 0; document && i < document->pages(); ++i) {
        const auto utf8 =
            std::unique_ptr<poppler::page>(document->create_page(i))->text().to_utf8();
        text.append(utf8.begin(), utf8.end());
    }
    return text;
}

// One field with a single value on page 0 and numeric box coordinates. The confirm test turns `x`
// into text to prove those coordinates are type-checked.
json value_field(const std::string& name, const std::string& value) {
    return {{"name", name},
            {"value", json::array({{{"value", value},
                                    {"x", 10},
                                    {"y", 20},
                                    {"width", 30},
                                    {"height", 8},
                                    {"page_number", 0}}})}};
}

// Complete valid confirm body. Its amounts agree: 100.00 net plus 22.00 VAT at 22% gives the
// 122.00 total. invoice_number is the third field, which is why a confirmed record is read back at
// fields[2]. Tests vary the number and the supplier VAT because the duplicate check keys on that
// pair.
json confirm_body(const std::string& id, const std::string& number,
                  const std::string& supplier_vat = "SI11223344") {
    return {
        {"received_invoice_id", id},
        {"details",
         {{"fields",
           {value_field("supplier_name", "Dobavitelj d.o.o."),
            value_field("supplier_vat_id", supplier_vat), value_field("invoice_number", number),
            value_field("invoice_date", "2024-03-01"), value_field("service_date", "2024-02-29"),
            value_field("payment_due_date", "2024-03-31"), value_field("total_amount", "122.00"),
            value_field("currency", "EUR")}},
          {"vat_rates", {{{"percentage", "22.00"}, {"net", "100.00"}, {"vat", "22.00"}}}},
          {"line_items", json::array()}}},
        {"is_proforma", false},
        {"merge_attachments", json::array()},
        {"minimax_customer_id", nullptr},
        {"ignore_duplicate_check", false}};
}

class ReceivedInvoiceTest : public ::testing::Test {
protected:
    // Runs once before all tests and logs in every user the tests use.
    static void SetUpTestSuite() {
        server = new TestServer();
        for (const char* user :
             {"operator", "tenant.admin", "bu.admin", "bu.user", "bu.readonly", "second.admin"}) {
            tokens[user] = server->id_token(user);
        }
        // Each unit of the tenant is filed under a key by a substring of its name; every name
        // without either substring lands under "infor". If two units fall under one key, the later
        // one in the list wins.
        const auto listed = server->api("GET", "business-units", tokens["tenant.admin"]).body;
        for (const auto& unit : listed["results"]) {
            const std::string name = unit["name"];
            units[name.find("e-SLOG") != std::string::npos    ? "eslog"
                  : name.find("Minimax") != std::string::npos ? "minimax"
                                                              : "infor"] = unit["aggregate_id"];
        }
        // "foreign" is the first unit a user of the second tenant sees. Requests from the first
        // tenant's users aimed at it must behave as if it did not exist.
        units["foreign"] = server->api("GET", "business-units", tokens["second.admin"])
                               .body["results"][0]["aggregate_id"];
    }
    static void TearDownTestSuite() { delete server; }

    // Wraps raw bytes in the process-invoice JSON with their Base64 text. `headers` carries extras
    // such as Idempotency-Key.
    static Answer submit(const std::string& user, const std::string& unit, const std::string& bytes,
                         const std::string& name = "scan.pdf",
                         const httplib::Headers& headers = {}) {
        return server->api(
            "POST", "v1/process-invoice", tokens[user],
            json{{"base64file", base64(bytes)}, {"file_name", name}, {"business_unit_id", unit}},
            headers);
    }
    // A submission without an announced length, sent in pieces.
    static Answer submit_in_pieces(const std::string& body) {
        // A content provider with no length makes httplib send the body with chunked transfer
        // encoding. Each call writes at most 64 KiB from `offset`, the count of bytes sent so far.
        // A 150 KiB body therefore goes out as 64, 64 and 22 KiB, and done() follows the last
        // piece.
        httplib::Client client("127.0.0.1", server->port());
        client.set_read_timeout(30);
        const auto res = client.Post(
            "/api/v1/process-invoice", {{"Authorization", "Bearer " + tokens["bu.user"]}},
            [&](std::size_t offset, httplib::DataSink& sink) {
                const std::size_t size = std::min<std::size_t>(64 * 1024, body.size() - offset);
                sink.write(body.data() + offset, size);
                if (offset + size == body.size()) {
                    sink.done();
                }
                return true;
            },
            "application/json");
        if (!res) {
            throw std::runtime_error("no answer to a submission in pieces");
        }
        // The body is parsed without exceptions, so a non-JSON answer leaves a discarded value
        // instead of throwing.
        return {res->status, json::parse(res->body, nullptr, false), res->body, res->headers};
    }
    // Blocks until background extraction has finished, so the status checks that follow see its
    // outcome.
    static void settle() { server->app().services().received_invoices->wait_until_processed(); }

    // A document of the e-SLOG unit, processed and waiting for review.
    static std::string waiting(const std::string& text = "Invoice") {
        const auto answer =
            submit("bu.user", units["eslog"], fixtures::text_pdf({text}), text + ".pdf");
        EXPECT_EQ(answer.status, 201) << answer.text;
        settle();
        return answer.body.value("aggregate_id", "");
    }
    // A document of the e-SLOG unit, confirmed by its reviewer with this number and supplier.
    static std::string confirmed(const std::string& text, const std::string& number,
                                 const std::string& supplier_vat) {
        // Takes the review lock as bu.user and confirms with the given number and supplier. The
        // unit's duplicate check can make that confirm fail if the pair was used before.
        const std::string id = waiting(text);
        server->api("GET", "received-invoices/" + id + "?put_in_review=true", tokens["bu.user"]);
        EXPECT_EQ(server
                      ->api("POST", "received-invoices/" + id + "/confirm", tokens["bu.user"],
                            confirm_body(id, number, supplier_vat))
                      .status,
                  204);
        return id;
    }
    // Reads as tenant.admin by default, who sees records of every unit in the tenant.
    static json record(const std::string& id, const std::string& user = "tenant.admin") {
        return server->api("GET", "received-invoices/" + id, tokens[user]).body;
    }
    static std::vector<std::string> event_names(const std::string& id) {
        std::vector<std::string> names;
        const auto events =
            server->api("GET", "events?limit=100&aggregate_id=" + id, tokens["tenant.admin"]).body;
        for (const auto& e : events["results"]) {
            names.push_back(e["name"]);
        }
        return names;
    }
    // Fetches a file address as the client does: bare, without any header.
    static Answer fetch(const std::string& url) {
        return server->raw("GET", url.substr(server->origin().size()), "", "", {});
    }
    // Counts only the first 1000 records the tenant administrator can list.
    static std::size_t tenant_invoice_count() {
        return server->api("GET", "received-invoices?limit=1000", tokens["tenant.admin"])
            .body["results"]
            .size();
    }

    static TestServer* server;
    static std::map<std::string, std::string> tokens;
    static std::map<std::string, std::string> units;
};
TestServer* ReceivedInvoiceTest::server = nullptr;
std::map<std::string, std::string> ReceivedInvoiceTest::tokens;
std::map<std::string, std::string> ReceivedInvoiceTest::units;

} // namespace

// Each accepted kind must be converted to a viewable PDF. The three-frame TIFF gives three pages,
// and an XML e-invoice gives one rendered page.
TEST_F(ReceivedInvoiceTest, EveryAcceptedKindBecomesAViewablePdfWaitingForReview) {
    // The file under KORVEL_ESLOG_SAMPLE is read whole into `eslog` and submitted as the XML case.
    std::ifstream sample(KORVEL_ESLOG_SAMPLE);
    const std::string eslog((std::istreambuf_iterator<char>(sample)),
                            std::istreambuf_iterator<char>());
    const struct {
        const char* name;
        std::string bytes;
        int pages; // of the viewable PDF
    } cases[] = {
        {"two-page.pdf", fixtures::text_pdf({"one", "two"}), 2},
        {"photo.jpg", fixtures::image_file(IFF_JFIF_JPEG, 300, 400, 150), 1},
        {"scan.png", fixtures::image_file(IFF_PNG, 300, 400, 300), 1},
        {"fax.tiff", fixtures::multipage_tiff({{200, 300}, {200, 300}, {300, 200}}, 200), 3},
        {"old.bmp", fixtures::image_file(IFF_BMP, 100, 100, 0), 1},
        {"e-invoice.xml", eslog, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = submit("bu.user", units["eslog"], c.bytes, c.name);
        ASSERT_EQ(answer.status, 201) << answer.text;
        const std::string id = answer.body["aggregate_id"];
        settle();
        const json invoice = record(id);
        EXPECT_EQ(invoice["status"], "WAITING_REVIEW");
        EXPECT_EQ(invoice["s3_location"]["original_file_name"], c.name);
        EXPECT_EQ(invoice["source"]["type"], "UPLOAD");
        EXPECT_EQ(invoice["source"]["uploaded_by"], "bu.user@demo.korvel.example");
        EXPECT_EQ(invoice["extraction_failed"], false);
        const auto file = fetch(invoice["file"]);
        ASSERT_EQ(file.status, 200);
        EXPECT_EQ(pdf_pages(file.text), c.pages);
        // For the XML case, recognition_type must begin with "eslog" (rfind at 0 is a prefix
        // test). The number read from the sample must appear both in the fields and in the text of
        // the rendered page.
        if (std::string_view(c.name).ends_with(".xml")) {
            // The engine reads an electronic invoice exactly, and its page is written from it.
            EXPECT_EQ(invoice["recognition_type"].get<std::string>().rfind("eslog", 0), 0u)
                << invoice["recognition_type"];
            std::string number;
            for (const auto& field : invoice["received_details"]["fields"]) {
                if (field["name"] == "invoice_number" && !field["values"].empty()) {
                    number = field["values"][0].value("value", "");
                }
            }
            EXPECT_EQ(number, "TOSL110");
            EXPECT_NE(pdf_text(file.text).find("TOSL110"), std::string::npos);
        }
        // Exactly these four events, in this order, take an upload to review.
        EXPECT_EQ(event_names(id), (std::vector<std::string>{"ReceivedInvoiceCreated",
                                                             "ReceivedInvoiceExtractionStarted",
                                                             "ReceivedInvoiceExtractionFinished",
                                                             "ReceivedInvoiceWaitingReview"}));
    }
}

// Expects each unit's documents to be read with the document type it is set up for, and the review
// fields to come in that type's order.
TEST_F(ReceivedInvoiceTest, EachUnitsDocumentsAreReadWithTheModelItsReviewLayoutNames) {
    // A Minimax unit's configuration names no model: its documents are read as Minimax's, with
    // the fields of the Minimax layout; a unit that names one keeps it, others read generically.
    const auto unit_with = [](const char* name, const json& processing) {
        // A unit is created with an empty ident. Its processing configuration is attached only
        // when one is given, so `nullptr` creates a unit without a model.
        json body{{"name", name}, {"ident", ""}, {"integration_type", "ESLOG"}};
        if (!processing.is_null()) {
            body["integration_configuration"] = {{"processing_configuration", processing}};
        }
        const auto answer = server->api("POST", "business-units", tokens["tenant.admin"], body);
        EXPECT_EQ(answer.status, 201) << answer.text;
        return answer.body.value("aggregate_id", "");
    };
    const std::string named =
        unit_with("Model e-SLOG", {{"name", "ProcessingConfigurationDto"},
                                   {"document_type_name", "invoice-morva-eslog-production"}});
    const std::string unnamed = unit_with("Brez modela", nullptr);
    const struct {
        std::string unit;
        const char* model;
        const char* first_field;
    } cases[] = {
        {units["minimax"], "invoice-minimax-production", "supplier_vat_id"},
        {named, "invoice-morva-eslog-production", "vat_id_publisher"},
        {unnamed, "invoice-generic", "supplier_name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const auto answer =
            submit("tenant.admin", c.unit,
                   fixtures::text_pdf({"Dobavitelj d.o.o.", "ID za DDV: SI11223359",
                                       "RACUN st. 2026-7", "Za placilo: 122,00 EUR"}),
                   "model.pdf");
        ASSERT_EQ(answer.status, 201) << answer.text;
        settle();
        const json invoice = record(answer.body["aggregate_id"]);
        EXPECT_EQ(invoice["document_type_name"], c.model);
        // The fields come in the order of the model's layout.
        EXPECT_EQ(invoice["received_details"]["fields"][0]["name"], c.first_field);
    }
}

TEST_F(ReceivedInvoiceTest, ElectronicInvoicesOfEveryKindAreReadAndWhatTheReadingNotedIsKept) {
    // Each case gives a file under KORVEL_EXTRACTION_DATA and the recognition type, invoice number
    // and note its reading must produce.
    const std::string data = KORVEL_EXTRACTION_DATA;
    const struct {
        std::string file, recognition_type, number, note;
    } cases[] = {
        {"en16931/cii-examples/CII_example1.xml", "en16931", "12115118", ""},
        {"en16931/ubl-examples/ubl-tc434-creditnote1.xml", "en16931", "018304 / 28865", ""},
        // Its page prints another year of delivery than its XML holds.
        {"zugferd-v1/Mustangproject-MustangGnuaccountingBeispielRE-20151008_504.pdf",
         "zugferd1-pdf", "RE-20151008/504", "service_date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(data + "/" + c.file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const auto answer =
            submit("bu.user", units["eslog"], bytes, "received" + c.file.substr(c.file.rfind('.')));
        ASSERT_EQ(answer.status, 201) << answer.text;
        const std::string id = answer.body["aggregate_id"];
        settle();
        const json invoice = record(id);
        EXPECT_EQ(invoice["status"], "WAITING_REVIEW");
        EXPECT_EQ(invoice["recognition_type"], c.recognition_type);
        std::string number;
        for (const auto& field : invoice["received_details"]["fields"]) {
            if (field["name"] == "invoice_number" && !field["values"].empty()) {
                number = field["values"][0].value("value", "");
            }
        }
        EXPECT_EQ(number, c.number);
        const auto events =
            server->api("GET", "events?limit=100&aggregate_id=" + id, tokens["tenant.admin"]).body;
        json notes = json::array();
        for (const auto& e : events["results"]) {
            if (e["name"] == "ReceivedInvoiceExtractionFinished") {
                // Keeps the notes of the last ExtractionFinished event. A case with an empty note
                // requires none, and the others require the named field to be mentioned.
                notes = e["event_json"].value("notes", json::array());
            }
        }
        if (c.note.empty()) {
            EXPECT_TRUE(notes.empty()) << notes;
        } else {
            EXPECT_NE(notes.dump().find(c.note), std::string::npos) << notes;
        }
    }
}

// Every malformed, disallowed or unauthorised submission must be refused with its status and code
// and must create no record.
TEST_F(ReceivedInvoiceTest, BadSubmissionsAreRefusedAndStoreNothing) {
    const std::string pdf = fixtures::text_pdf({"page"});
    // A small valid PNG whose header is overwritten in place, so it claims far more pixels than
    // its data holds.
    std::string bomb = fixtures::image_file(IFF_PNG, 4, 4, 0);
    bomb.replace(16, 8, std::string("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8)); // 100 000 x 100 000
    // Counted before the loop; the count after settle() must be unchanged.
    const std::size_t before = tenant_invoice_count();
    auto body = [&](const std::string& file, const std::string& unit) {
        return json{{"base64file", file}, {"file_name", "x.pdf"}, {"business_unit_id", unit}};
    };
    const struct {
        const char* name;
        std::string user;
        json body;
        int status;
        const char* code;
    } cases[] = {
        {"not Base64", "bu.user", body("%%% not base64 %%%", units["eslog"]), 400, "INVALID_FILE"},
        {"truncated Base64", "bu.user", body(base64(pdf).substr(0, 101), units["eslog"]), 400,
         "INVALID_FILE"},
        {"data-URL prefix", "bu.user",
         body("data:application/pdf;base64," + base64(pdf), units["eslog"]), 400, "INVALID_FILE"},
        {"'=' before the end", "bu.user", body("QQ==" + base64(pdf), units["eslog"]), 400,
         "INVALID_FILE"},
        {"three '='", "bu.user", body(base64(pdf) + "Q===", units["eslog"]), 400, "INVALID_FILE"},
        {"'=' then a character", "bu.user", body(base64(pdf) + "QQ=B", units["eslog"]), 400,
         "INVALID_FILE"},
        {"line breaks", "bu.user",
         body(base64(pdf).substr(0, 76) + "\n" + base64(pdf).substr(76), units["eslog"]), 400,
         "INVALID_FILE"},
        {"file not a string", "bu.user",
         json{{"base64file", 5}, {"business_unit_id", units["eslog"]}}, 400, "VALIDATION_ERROR"},
        {"zero bytes", "bu.user", body("", units["eslog"]), 400, "VALIDATION_ERROR"},
        {"password PDF", "bu.user", body(base64(fixtures::password_pdf(pdf)), units["eslog"]), 400,
         "INVALID_FILE"},
        {"broken PDF", "bu.user", body(base64(pdf.substr(0, pdf.size() / 3)), units["eslog"]), 400,
         "INVALID_FILE"},
        {"image bomb", "bu.user", body(base64(bomb), units["eslog"]), 400, "INVALID_FILE"},
        {"ZIP named .pdf", "bu.user",
         body(base64(std::string("PK\x03\x04", 4) + std::string(64, 'z')), units["eslog"]), 415,
         "UNSUPPORTED_FILE_TYPE"},
        {"executable named .pdf", "bu.user",
         body(base64("MZ" + std::string(64, '\x90')), units["eslog"]), 415,
         "UNSUPPORTED_FILE_TYPE"},
        {"unit of another tenant", "bu.user", body(base64(pdf), units["foreign"]), 404,
         "NOT_FOUND"},
        {"unit the user may not see", "bu.user", body(base64(pdf), units["minimax"]), 403,
         "FORBIDDEN"},
        {"read-only user", "bu.readonly", body(base64(pdf), units["eslog"]), 403, "FORBIDDEN"},
        {"no unit", "bu.user", json{{"base64file", base64(pdf)}, {"file_name", "x.pdf"}}, 400,
         "VALIDATION_ERROR"},
        {"unknown member", "bu.user",
         json{{"base64file", base64(pdf)}, {"business_unit_id", units["eslog"]}, {"owner", "me"}},
         400, "VALIDATION_ERROR"},
    };
    // Every refusal, whatever its status, must carry an error_id.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = server->api("POST", "v1/process-invoice", tokens[c.user], c.body);
        EXPECT_EQ(answer.status, c.status) << answer.text;
        EXPECT_EQ(answer.body.value("code", ""), c.code) << answer.text;
        EXPECT_TRUE(answer.body.contains("error_id"));
    }
    // No token at all gives 401.
    EXPECT_EQ(
        server->api("POST", "v1/process-invoice", "", body(base64(pdf), units["eslog"])).status,
        401);
    const auto message = server
                             ->api("POST", "v1/process-invoice", tokens["bu.user"],
                                   body(base64("just text"), units["eslog"]))
                             .body["message"];
    EXPECT_EQ(message,
              "Unsupported file type. Accepted types: PDF, JPEG, PNG, TIFF, BMP and XML e-invoices "
              "(e-SLOG, CII, UBL).");
    // settle() first, so any record a refused submission had queued would show up in the count.
    settle();
    EXPECT_EQ(tenant_invoice_count(), before);
}

// The stored file must equal the submitted bytes however its JSON is written. Bodies are built as
// raw text because nlohmann never writes escapes, a duplicate member or the other spellings tested
// here.
TEST_F(ReceivedInvoiceTest, TheFileIsStoredByteForByteHoweverItsJsonIsWritten) {
    // Three lengths, so the Base64 ends with no, one and two '='; the 0xFF bytes put '/' in it.
    const std::string pdf = fixtures::text_pdf({"exact"}) + "%\xFF\xFF\xFF\n";
    const std::string files[] = {pdf, pdf + "\n", pdf + "\n\n"};
    const std::string text = base64(files[0]);
    ASSERT_NE(text.find('/'), std::string::npos);
    ASSERT_EQ(text[0], 'J'); // written "\u004A" below
    std::string slashes_escaped;
    for (const char c : text) {
        slashes_escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    }
    const std::string unit = units["eslog"];
    // Builds the request body by hand with the member spelled as given. The member is placed last,
    // so a leading copy of it can be spliced in before.
    const auto body = [&](const std::string& member, const std::string& value) {
        return R"({"file_name":"x.pdf","business_unit_id":")" + unit + R"(",)" + member + R"(:")" +
               value + R"("})";
    };
    const struct {
        const char* name;
        std::string body;
        // A reference into `files`, which outlives the loop that collects the stored records.
        const std::string& file;
    } cases[] = {
        {"no padding", body(R"("base64file")", base64(files[0])), files[0]},
        {"one '='", body(R"("base64file")", base64(files[1])), files[1]},
        {"two '='", body(R"("base64file")", base64(files[2])), files[2]},
        {"every '/' written \\/", body(R"("base64file")", slashes_escaped), files[0]},
        {"a character written \\u", body(R"("base64file")", "\\u004A" + text.substr(1)), files[0]},
        {"the member's name written with an escape", body(R"("base64fil\u0065")", text), files[0]},
        {"the member twice, the last one counts",
         R"({"base64file":"QUFB",)" + body(R"("base64file")", text).substr(1), files[0]},
    };
    const httplib::Headers bearer = {{"Authorization", "Bearer " + tokens["bu.user"]}};
    std::vector<std::pair<std::string, const std::string*>> stored;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer =
            server->raw("POST", "/api/v1/process-invoice", c.body, "application/json", bearer);
        ASSERT_EQ(answer.status, 201) << answer.text;
        stored.emplace_back(answer.body["aggregate_id"], &c.file);
    }

    // Without a length announced, in pieces.
    const auto chunked = submit_in_pieces(body(R"("base64file")", text));
    ASSERT_EQ(chunked.status, 201) << chunked.text;
    stored.emplace_back(chunked.body["aggregate_id"], &files[0]);

    // The stored files are fetched only after settle().
    settle();
    for (const auto& [id, file] : stored) {
        SCOPED_TRACE(id);
        const auto fetched = fetch(record(id)["file"]);
        ASSERT_EQ(fetched.status, 200);
        EXPECT_TRUE(fetched.text == *file);
    }
}

// An oversized body must be refused with 413 whether its length is announced or not. No record may
// be stored, and other routes keep a smaller limit.
TEST_F(ReceivedInvoiceTest, FilesAboveTheLimitGet413) {
    const std::size_t before = tenant_invoice_count();
    // 36 MiB of file: over the limit whether measured as Base64 or as bytes.
    const std::string oversized = "%PDF-1.7\n" + std::string(36 * 1024 * 1024, 'a');
    const auto answer = submit("bu.user", units["eslog"], oversized, "big.pdf");
    EXPECT_EQ(answer.status, 413) << answer.text.substr(0, 200);
    EXPECT_EQ(answer.body.value("code", ""), "PAYLOAD_TOO_LARGE");
    // The same body without an announced length is held to the limit as it arrives.
    const auto chunked = submit_in_pieces(
        json{{"base64file", base64(oversized)}, {"business_unit_id", units["eslog"]}}.dump());
    EXPECT_EQ(chunked.status, 413) << chunked.text.substr(0, 200);
    EXPECT_EQ(chunked.body.value("code", ""), "PAYLOAD_TOO_LARGE");
    // 2 MiB of whitespace to a business-unit route is refused as too large.
    const auto small_call =
        server->raw("POST", "/api/business-units", std::string(2 * 1024 * 1024, ' '),
                    "application/json", {{"Authorization", "Bearer " + tokens["tenant.admin"]}});
    EXPECT_EQ(small_call.status, 413);
    EXPECT_EQ(tenant_invoice_count(), before);
}

// Idempotency-Key rules: repeating a submission with the same key and body returns the first
// answer, while the same key with a changed body is refused with 422. Six parallel requests
// sharing one key must also produce a single record. The count rises by exactly two, one record
// per key.
TEST_F(ReceivedInvoiceTest, ARepeatedSubmissionWithItsKeyGivesTheFirstAnswer) {
    const std::string pdf = fixtures::text_pdf({"idempotent"});
    const std::size_t before = tenant_invoice_count();
    const httplib::Headers key = {{"Idempotency-Key", "upload-7f3a"}};
    const auto first = submit("bu.user", units["eslog"], pdf, "a.pdf", key);
    const auto again = submit("bu.user", units["eslog"], pdf, "a.pdf", key);
    ASSERT_EQ(first.status, 201);
    EXPECT_EQ(again.status, 201);
    EXPECT_EQ(again.body["aggregate_id"], first.body["aggregate_id"]);
    // Only the file name differs, and that is enough for 422.
    const auto reused = submit("bu.user", units["eslog"], pdf, "other-name.pdf", key);
    EXPECT_EQ(reused.status, 422);
    EXPECT_EQ(reused.body["code"], "IDEMPOTENCY_KEY_REUSED");

    // Parallel twins, as three quick attempts of a client can be.
    std::vector<std::thread> threads;
    std::vector<std::string> ids(6);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        threads.emplace_back([&, i] {
            ids[i] = submit("bu.user", units["eslog"], pdf, "b.pdf",
                            {{"Idempotency-Key", "upload-twins"}})
                         .body.value("aggregate_id", "");
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
    EXPECT_FALSE(ids[0].empty());
    settle();
    EXPECT_EQ(tenant_invoice_count(), before + 2);
}

// Twenty parallel requests, five from each of four users, race for the review lock. Exactly one
// user must win, and its other requests still succeed.
TEST_F(ReceivedInvoiceTest, OneReviewerHoldsTheLockAndReadOnlyUsersTakeNone) {
    const std::string id = waiting("Lock race");
    const std::vector<std::string> users = {"operator", "tenant.admin", "bu.admin", "bu.user"};
    std::vector<int> statuses(20);
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i) {
        threads.emplace_back([&, i] {
            statuses[i] = server
                              ->api("GET", "received-invoices/" + id + "?put_in_review=true",
                                    tokens[users[i % 4]])
                              .status;
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Exactly one user won; all its requests succeed (a holder may take its lock again).
    std::set<std::string> winners;
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(statuses[i] == 200 || statuses[i] == 409) << statuses[i];
        if (statuses[i] == 200) {
            winners.insert(users[i % 4]);
        }
    }
    ASSERT_EQ(winners.size(), 1u);
    const std::string winner = *winners.begin();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(statuses[i], users[i % 4] == winner ? 200 : 409) << users[i % 4];
    }
    // Asks again as a user that did not win, to read the refusal's code and details.
    const std::string loser = winner == "bu.user" ? "bu.admin" : "bu.user";
    const auto refused =
        server->api("GET", "received-invoices/" + id + "?put_in_review=true", tokens[loser]);
    EXPECT_EQ(refused.body["code"], "INVOICE_ALREADY_IN_REVIEW");
    EXPECT_EQ(refused.body["details"]["status"], "IN_REVIEW");
    auto names = event_names(id);
    // However many requests the winner made, the lock is recorded once.
    EXPECT_EQ(std::count(names.begin(), names.end(), "ReceivedInvoiceInReview"), 1);

    // A read-only user may open a document with put_in_review=true, but takes no lock, so the
    // status stays WAITING_REVIEW.
    const std::string other = waiting("Read only");
    const auto looked = server->api("GET", "received-invoices/" + other + "?put_in_review=true",
                                    tokens["bu.readonly"]);
    EXPECT_EQ(looked.status, 200);
    EXPECT_EQ(record(other)["status"], "WAITING_REVIEW");
}

// Locks left idle are released after a set time; the test passes a pretend time into
// release_idle_locks. A review lock survives 29 minutes and is gone at 31, returning the record to
// WAITING_REVIEW. An export lock is gone within 6 minutes, returning the record to CONFIRMED.
TEST_F(ReceivedInvoiceTest, AnIdleReviewOrExportLockGoesBack) {
    const std::string reviewed = waiting("Idle review");
    ASSERT_EQ(
        server
            ->api("GET", "received-invoices/" + reviewed + "?put_in_review=true", tokens["bu.user"])
            .status,
        200);
    auto& invoices = *server->app().services().received_invoices;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Pretend clock times in seconds since the epoch. The return value counts every lock released,
    // which may include other tests' locks, hence the >= 1 checks below.
    EXPECT_EQ(invoices.release_idle_locks(now + 29 * 60), 0);
    EXPECT_EQ(record(reviewed)["status"], "IN_REVIEW");
    EXPECT_GE(invoices.release_idle_locks(now + 31 * 60), 1);
    EXPECT_EQ(record(reviewed)["status"], "WAITING_REVIEW");
    EXPECT_EQ(event_names(reviewed).back(), "ReceivedInvoiceWaitingReview");

    const std::string exported = waiting("Idle export");
    ASSERT_EQ(
        server
            ->api("GET", "received-invoices/" + exported + "?put_in_review=true", tokens["bu.user"])
            .status,
        200);
    ASSERT_EQ(server
                  ->api("POST", "received-invoices/" + exported + "/confirm", tokens["bu.user"],
                        confirm_body(exported, "IDLE-1"))
                  .status,
              204);
    // export-data without a query still takes the export lock, as the IN_EXPORT check shows.
    ASSERT_EQ(
        server->api("GET", "received-invoices/" + exported + "/export-data", tokens["bu.user"])
            .status,
        200);
    EXPECT_EQ(record(exported)["status"], "IN_EXPORT");
    EXPECT_GE(invoices.release_idle_locks(now + 6 * 60), 1);
    EXPECT_EQ(record(exported)["status"], "CONFIRMED");
}

// A confirm needs the caller's own review lock and a well-typed body. With the unit's duplicate
// check on, a repeated supplier and number pair is refused. Merging folds waiting documents into
// the confirmed one, but refuses to merge a confirmed invoice.
TEST_F(ReceivedInvoiceTest, ConfirmChecksTheLockTheBodyDuplicatesAndMerges) {
    const std::string id = waiting("Confirm me");
    const std::string path = "received-invoices/" + id + "/confirm";
    EXPECT_EQ(server->api("POST", path, tokens["bu.user"], confirm_body(id, "C-1")).status,
              409); // not in review
    ASSERT_EQ(
        server->api("GET", "received-invoices/" + id + "?put_in_review=true", tokens["bu.user"])
            .status,
        200);
    const auto foreign_holder =
        server->api("POST", path, tokens["bu.admin"], confirm_body(id, "C-1"));
    EXPECT_EQ(foreign_holder.status, 409);
    EXPECT_EQ(foreign_holder.body["code"], "INVOICE_ALREADY_IN_REVIEW");

    // Copies the valid body and applies one change, so each bad case differs from an accepted body
    // in a single spot.
    auto with = [&](const std::function<void(json&)>& edit) {
        json body = confirm_body(id, "C-1");
        edit(body);
        return body;
    };
    const struct {
        const char* name;
        json body;
    } bad[] = {
        {"other id", with([](json& b) { b["received_invoice_id"] = "someone-else"; })},
        {"no details", with([](json& b) { b.erase("details"); })},
        {"fields not a list", with([](json& b) { b["details"]["fields"] = "x"; })},
        {"value not a list",
         with([](json& b) { b["details"]["fields"][0]["value"] = "Dobavitelj"; })},
        {"coordinate as text",
         with([](json& b) { b["details"]["fields"][0]["value"][0]["x"] = "ten"; })},
        {"VAT with one decimal",
         with([](json& b) { b["details"]["vat_rates"][0]["net"] = "100.0"; })},
        {"VAT as a number", with([](json& b) { b["details"]["vat_rates"][0]["vat"] = 22; })},
        {"proforma as text", with([](json& b) { b["is_proforma"] = "no"; })},
        {"merge ids not texts", with([](json& b) {
             b["merge_attachments"] = json::array({1, 2});
         })},
        {"unknown member", with([](json& b) { b["status"] = "EXPORTED"; })},
    };
    for (const auto& c : bad) {
        const auto answer = server->api("POST", path, tokens["bu.user"], c.body);
        EXPECT_EQ(answer.status, 400) << c.name << ": " << answer.text;
    }
    // None of the refused bodies may have changed the record or released the lock.
    EXPECT_EQ(record(id)["status"], "IN_REVIEW");

    ASSERT_EQ(server->api("POST", path, tokens["bu.user"], confirm_body(id, "C-1")).status, 204);
    const json confirmed = record(id);
    EXPECT_EQ(confirmed["status"], "CONFIRMED");
    EXPECT_EQ(confirmed["supplier_vat_id"], "SI11223344");
    EXPECT_EQ(confirmed["invoice_number"], "C-1");
    EXPECT_EQ(confirmed["processed_by"], "bu.user@demo.korvel.example");
    EXPECT_EQ(confirmed["details"]["fields"][2]["value"][0]["value"], "C-1");

    // The same supplier and number again, where the unit checks for duplicates: refused unless
    // the user insists.
    json integration =
        server->api("GET", "business-units/" + units["eslog"], tokens["tenant.admin"])
            .body["integration_configuration"];
    integration["processing_configuration"]["check_unique_invoices"] = true;
    ASSERT_EQ(server
                  ->api("PATCH", "business-units/" + units["eslog"], tokens["tenant.admin"],
                        json{{"integration_configuration", integration}})
                  .status,
              200);
    const std::string twin = waiting("Twin");
    server->api("GET", "received-invoices/" + twin + "?put_in_review=true", tokens["bu.user"]);
    const auto duplicate = server->api("POST", "received-invoices/" + twin + "/confirm",
                                       tokens["bu.user"], confirm_body(twin, "C-1"));
    EXPECT_EQ(duplicate.status, 400);
    EXPECT_EQ(duplicate.body["code"], "INVOICE_NUMBER_EXISTS");
    // The same number from another supplier is no longer a duplicate.
    EXPECT_EQ(server
                  ->api("POST", "received-invoices/" + twin + "/confirm", tokens["bu.user"],
                        confirm_body(twin, "C-1", "SI99999999"))
                  .status,
              204);

    // Merging: a confirmed invoice cannot be merged; two waiting documents can.
    const std::string main = waiting("Main page");
    const std::string first = waiting("Attachment one");
    const std::string second = waiting("Attachment two");
    server->api("GET", "received-invoices/" + main + "?put_in_review=true", tokens["bu.user"]);
    json merge_confirmed = confirm_body(main, "M-1");
    // Merging a confirmed invoice (`id`) is refused, and the waiting attachment listed with it
    // stays as it was, so nothing is partly merged.
    merge_confirmed["merge_attachments"] = {first, id};
    const auto violation = server->api("POST", "received-invoices/" + main + "/confirm",
                                       tokens["bu.user"], merge_confirmed);
    EXPECT_EQ(violation.status, 400);
    EXPECT_EQ(violation.body["code"], "BUSINESS_RULE_VIOLATION");
    EXPECT_EQ(record(first)["status"], "WAITING_REVIEW");

    json merge = confirm_body(main, "M-1");
    merge["merge_attachments"] = {first, second};
    ASSERT_EQ(
        server->api("POST", "received-invoices/" + main + "/confirm", tokens["bu.user"], merge)
            .status,
        204);
    EXPECT_EQ(record(first)["status"], "MERGED");
    EXPECT_EQ(record(second)["status"], "MERGED");
    const auto merged = fetch(record(main)["adjusted_file"]);
    ASSERT_EQ(merged.status, 200);
    // One page each for main and two attachments: 1 + 1 + 1 = 3.
    EXPECT_EQ(pdf_pages(merged.text), 3);
    const auto names = event_names(main);
    EXPECT_NE(std::find(names.begin(), names.end(), "ReceivedInvoiceAttachmentsMerged"),
              names.end());
    EXPECT_EQ(event_names(first).back(), "ReceivedInvoiceMerged");
}

// Twenty parallel requests race for the export lock: one must win and the rest get
// INVOICE_ALREADY_IN_EXPORT. The winner's data lists signed addresses for the XML, the original
// and the envelope. The XML must pass the e-SLOG schema and hold the confirmed values, and an
// address whose signature or file kind is altered is refused. Only the lock holder may move the
// record to EXPORTED, and only once.
TEST_F(ReceivedInvoiceTest, ExportDataHandsOutSignedFilesUnderOneExportLock) {
    const std::string id = waiting("Export me");
    server->api("GET", "received-invoices/" + id + "?put_in_review=true", tokens["bu.user"]);
    ASSERT_EQ(server
                  ->api("POST", "received-invoices/" + id + "/confirm", tokens["bu.user"],
                        confirm_body(id, "E-1", "SI55667788"))
                  .status,
              204);
    // The waiting-export list is grouped by unit id.
    const auto waiting_export = server->api("GET", "tenant/waiting-export", tokens["bu.user"]).body;
    bool listed = false;
    for (const auto& invoice : waiting_export.value(units["eslog"], json::array())) {
        listed = listed || invoice["aggregate_id"] == id;
    }
    EXPECT_TRUE(listed) << waiting_export.dump().substr(0, 300);

    std::vector<Answer> answers(20);
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i) {
        threads.emplace_back([&, i] {
            answers[i] =
                server->api("GET", "received-invoices/" + id + "/export-data?put_in_export=true",
                            tokens["bu.user"]);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    int winners = 0;
    json data;
    for (const auto& answer : answers) {
        if (answer.status == 200) {
            ++winners;
            data = answer.body;
        } else {
            EXPECT_EQ(answer.status, 409);
            EXPECT_EQ(answer.body["code"], "INVOICE_ALREADY_IN_EXPORT");
        }
    }
    ASSERT_EQ(winners, 1);
    EXPECT_EQ(data["file_name"], "Export me.pdf");

    const auto xml = fetch(data["xml_url"]);
    ASSERT_EQ(xml.status, 200);
    // A browser never takes a served file for another type than it is sent as.
    EXPECT_EQ(xml.headers.find("X-Content-Type-Options")->second, "nosniff");
    const auto path = std::filesystem::temp_directory_path() /
                      ("korvel-export-" + std::to_string(::getpid()) + ".xml");
    std::ofstream(path, std::ios::binary) << xml.text;
    // Needs xmllint on the PATH. std::system returns 0 only when validation passed.
    // KORVEL_ESLOG_SCHEMA is a string literal joined to the text around it.
    const std::string lint =
        "xmllint --noout --schema '" KORVEL_ESLOG_SCHEMA "' '" + path.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(lint.c_str()), 0) << xml.text;
    std::filesystem::remove(path);
    // Supplier VAT, invoice date and total as written by confirm_body.
    EXPECT_NE(xml.text.find("<D_1154>SI55667788</D_1154>"), std::string::npos);
    EXPECT_NE(xml.text.find("<D_2380>2024-03-01</D_2380>"), std::string::npos);
    EXPECT_NE(xml.text.find("<D_5004>122.00</D_5004>"), std::string::npos);
    EXPECT_EQ(pdf_pages(fetch(data["original_url"]).text), 1);
    ASSERT_TRUE(data.contains("envelope_url")); // the e-SLOG unit asks for envelopes
    EXPECT_NE(fetch(data["envelope_url"]).text.find("<envelope>"), std::string::npos);

    std::string edited = data["xml_url"];
    // Flipping the last character (0 to 1, anything else to 0) breaks the signature. Swapping
    // /xml? for /original? keeps the signature but changes the file kind, so the signature must
    // cover the kind as well.
    edited.back() = edited.back() == '0' ? '1' : '0';
    std::string moved = data["xml_url"];
    moved.replace(moved.find("/xml?"), 5, "/original?");
    for (const auto& url : {edited, moved}) {
        const auto refused = fetch(url);
        EXPECT_EQ(refused.status, 403) << url;
        EXPECT_EQ(refused.body["code"], "INVALID_FILE_ADDRESS");
    }

    const std::string status_path = "received-invoices/" + id + "/status";
    EXPECT_EQ(
        server->api("PATCH", status_path, tokens["bu.user"], json{{"status", "CONFIRMED"}}).status,
        400);
    // Only the holder of the export knows that it finished.
    const auto not_holder =
        server->api("PATCH", status_path, tokens["bu.admin"], json{{"status", "EXPORTED"}});
    EXPECT_EQ(not_holder.status, 409);
    EXPECT_EQ(not_holder.body["code"], "EXPORT_LOCK_NOT_HELD");
    EXPECT_EQ(record(id)["status"], "IN_EXPORT");
    ASSERT_EQ(
        server->api("PATCH", status_path, tokens["bu.user"], json{{"status", "EXPORTED"}}).status,
        204);
    EXPECT_EQ(record(id)["status"], "EXPORTED");
    // EXPORTED is final here, so asking for EXPORT_ERROR afterwards is a conflict.
    EXPECT_EQ(server->api("PATCH", status_path, tokens["bu.user"], json{{"status", "EXPORT_ERROR"}})
                  .status,
              409);
    EXPECT_EQ(event_names(id).back(), "ReceivedInvoiceExported");
}

// The files of one export lock are built once. Every address handed out under that lock serves the
// same bytes, even after the buyer's name changes and the invoice moves on. A new lock builds new
// files from current data.
TEST_F(ReceivedInvoiceTest, AnExportLockBuildsItsFilesOnceAndItsAddressesServeThoseBytes) {
    const std::string id = confirmed("Built once", "B-1", "SI12121212");
    const std::string unit_path = "business-units/" + units["eslog"];
    const std::string unit_name =
        server->api("GET", unit_path, tokens["tenant.admin"]).body["name"];
    // ASSERT inside a void lambda ends only the lambda, not the test.
    auto rename_unit = [&](const std::string& name) {
        ASSERT_EQ(
            server->api("PATCH", unit_path, tokens["tenant.admin"], json{{"name", name}}).status,
            200);
    };
    auto export_data = [&](bool lock) {
        const auto answer = server->api(
            "GET",
            "received-invoices/" + id + "/export-data?put_in_export=" + (lock ? "true" : "false"),
            tokens["bu.user"]);
        EXPECT_EQ(answer.status, 200) << answer.text;
        return answer.body;
    };

    const json locked = export_data(true);
    const std::string xml = fetch(locked["xml_url"]).text;
    const std::string envelope = fetch(locked["envelope_url"]).text;
    ASSERT_NE(xml.find("<D_1004>B-1</D_1004>"), std::string::npos) << xml;
    ASSERT_NE(envelope.find("<doc_id>B-1</doc_id>"), std::string::npos) << envelope;

    // While the lock is held the buyer's name changes and the invoice moves on, which would
    // change a file built again (the envelope says when it was made); the addresses of the lock
    // and those handed out again serve the bytes built for it.
    rename_unit("Renamed buyer d.o.o.");
    const json again = export_data(false);
    ASSERT_EQ(server
                  ->api("PATCH", "received-invoices/" + id + "/status", tokens["bu.user"],
                        json{{"status", "EXPORTED"}})
                  .status,
              204);
    for (const json* data : {&locked, &again}) {
        EXPECT_EQ(fetch((*data)["xml_url"]).text, xml);
        EXPECT_EQ(fetch((*data)["envelope_url"]).text, envelope);
    }
    EXPECT_EQ(xml.find("Renamed buyer"), std::string::npos);

    // The next export lock builds its own files, from what holds then.
    const json relocked = export_data(true);
    EXPECT_NE(fetch(relocked["xml_url"]).text.find("Renamed buyer d.o.o."), std::string::npos);
    EXPECT_NE(fetch(relocked["envelope_url"]).text.find("Renamed buyer d.o.o."), std::string::npos);
    // Restores the unit name for later tests that read it.
    rename_unit(unit_name);
}

// A record whose confirmed content column is empty must still export, with the values taken from
// its confirmed details.
TEST_F(ReceivedInvoiceTest, AnInvoiceConfirmedBeforeItsRecordWasKeptIsExportedFromItsDetails) {
    const std::string id = confirmed("Confirmed long ago", "L-1", "SI13131313");
    // As a data folder from before the record was kept has it.
    server->app().services().context.db.write([&](korvel::store::Connection& c) {
        c.execute("UPDATE received_invoice_contents SET confirmed_invoice = NULL WHERE seq = "
                  "(SELECT seq FROM received_invoices WHERE aggregate_id = ?)",
                  id);
    });
    const auto data =
        server->api("GET", "received-invoices/" + id + "/export-data", tokens["bu.user"]);
    ASSERT_EQ(data.status, 200) << data.text;
    const std::string xml = fetch(data.body["xml_url"]).text;
    for (const char* part : {"<D_1004>L-1</D_1004>", "<D_1154>SI13131313</D_1154>",
                             "<D_2380>2024-03-01</D_2380>", "<D_5004>122.00</D_5004>"}) {
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
    }
}

// An empty invoice number passes confirmation but cannot produce an e-SLOG. The export call
// answers 400 EXPORT_FAILED, the record moves to EXPORT_ERROR, and the reason is stored on the
// last event.
TEST_F(ReceivedInvoiceTest, DataThatCannotMakeAnEslogEndsInExportErrorWithTheReason) {
    const std::string id = waiting("No number");
    server->api("GET", "received-invoices/" + id + "?put_in_review=true", tokens["bu.user"]);
    ASSERT_EQ(server
                  ->api("POST", "received-invoices/" + id + "/confirm", tokens["bu.user"],
                        confirm_body(id, ""))
                  .status,
              204);
    const auto answer =
        server->api("GET", "received-invoices/" + id + "/export-data", tokens["bu.user"]);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body["code"], "EXPORT_FAILED");
    EXPECT_EQ(record(id)["status"], "EXPORT_ERROR");
    const auto events =
        server->api("GET", "events?aggregate_id=" + id, tokens["bu.user"]).body["results"];
    EXPECT_EQ(events.back()["name"], "ReceivedInvoiceExportError");
    EXPECT_EQ(events.back()["event_json"]["reason"], "The invoice has no number.");
}

// For the "infor" unit the service exports during the confirm itself: one call runs through
// Confirmed, InExport and Exported. reexport repeats the export and keeps EXPORTED. reject is a
// conflict from that state.
TEST_F(ReceivedInvoiceTest, UnitsExportedByTheServiceGetTheirFilesInTheOutbox) {
    const auto answer =
        submit("tenant.admin", units["infor"], fixtures::text_pdf({"Infor"}), "infor.pdf");
    ASSERT_EQ(answer.status, 201);
    settle();
    const std::string id = answer.body["aggregate_id"];
    server->api("GET", "received-invoices/" + id + "?put_in_review=true", tokens["tenant.admin"]);
    ASSERT_EQ(server
                  ->api("POST", "received-invoices/" + id + "/confirm", tokens["tenant.admin"],
                        confirm_body(id, "O-1", "SI10101010"))
                  .status,
              204);
    EXPECT_EQ(record(id)["status"], "EXPORTED");
    const auto names = event_names(id);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"ReceivedInvoiceConfirmed", "ReceivedInvoiceInExport",
                                        "ReceivedInvoiceExported"}));
    ASSERT_EQ(
        server->api("POST", "received-invoices/" + id + "/reexport", tokens["tenant.admin"]).status,
        204);
    EXPECT_EQ(record(id)["status"], "EXPORTED");
    EXPECT_EQ(
        server->api("POST", "received-invoices/" + id + "/reject", tokens["tenant.admin"]).status,
        409);
}

// Walks one document through the status actions. reject and put-to-waiting-review need the review
// lock and write access, and retry-extraction needs an administrator. A retried extraction ends in
// WAITING_REVIEW again. A rejected record can be put back to WAITING_REVIEW, but one never
// exported cannot be re-exported.
TEST_F(ReceivedInvoiceTest, StatusActionsFollowTheirRules) {
    const std::string id = waiting("Actions");
    const auto post = [&](const std::string& action, const std::string& user) {
        return server->api("POST", "received-invoices/" + id + "/" + action, tokens[user]).status;
    };
    EXPECT_EQ(post("reject", "bu.user"), 409); // not in review
    server->api("GET", "received-invoices/" + id + "?put_in_review=true", tokens["bu.user"]);
    EXPECT_EQ(post("put-to-waiting-review", "bu.readonly"), 403);
    EXPECT_EQ(post("retry-extraction", "bu.user"), 403); // administrators only
    EXPECT_EQ(post("put-to-waiting-review", "bu.user"), 204);
    EXPECT_EQ(record(id)["status"], "WAITING_REVIEW");
    EXPECT_EQ(post("bad-model", "bu.user"), 204);
    EXPECT_EQ(post("retry-extraction", "bu.admin"), 204);
    settle();
    EXPECT_EQ(record(id)["status"], "WAITING_REVIEW");
    server->api("GET", "received-invoices/" + id + "?put_in_review=true", tokens["bu.user"]);
    EXPECT_EQ(post("reject", "bu.user"), 204);
    EXPECT_EQ(record(id)["status"], "REJECTED");
    EXPECT_EQ(post("put-to-waiting-review", "bu.user"), 204); // History brings it back
    EXPECT_EQ(post("reexport", "bu.user"), 409);
}

// An XML with a recognised root but no data is accepted and then fails extraction. It stays
// viewable as a one-page PDF. Only an administrator may retry, and every failed run adds another
// ExtractionFailed event.
TEST_F(ReceivedInvoiceTest, AFileTheEngineCannotReadFailsVisiblyAndCanBeTriedAgain) {
    // An e-SLOG by its root element, so the submission takes it, but without a single field.
    const std::string hollow =
        R"(<?xml version="1.0"?><Invoice xmlns="urn:eslog:2.00"><M_INVOIC/></Invoice>)";
    const auto answer = submit("bu.user", units["eslog"], hollow, "hollow.xml");
    ASSERT_EQ(answer.status, 201) << answer.text;
    const std::string id = answer.body["aggregate_id"];
    settle();

    const json failed = record(id);
    EXPECT_EQ(failed["status"], "EXTRACTION_FAILED");
    EXPECT_EQ(failed["extraction_failed"], true);
    // The file stays one to look at: a page with what the XML says.
    ASSERT_TRUE(failed["file"].is_string());
    const auto page = fetch(failed["file"]);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(pdf_pages(page.text), 1);
    const auto failures = [&] {
        const auto names = event_names(id);
        return std::count(names.begin(), names.end(), "ReceivedInvoiceExtractionFailed");
    };
    EXPECT_EQ(failures(), 1);

    const auto retry = [&](const std::string& user) {
        return server->api("POST", "received-invoices/" + id + "/retry-extraction", tokens[user])
            .status;
    };
    EXPECT_EQ(retry("bu.user"), 403);
    EXPECT_EQ(retry("bu.admin"), 204);
    settle();
    EXPECT_EQ(record(id)["status"], "EXTRACTION_FAILED");
    EXPECT_EQ(failures(), 2);
}

// A user of another tenant gets 404 on every read and write of this record and its unit, so its
// existence is not revealed. POST cases send an empty JSON object and GET cases no body.
TEST_F(ReceivedInvoiceTest, NoReadOrWriteCrossesATenantOrAUnit) {
    const std::string id = waiting("Private");
    const struct {
        const char* method;
        std::string path;
        std::string user;
    } cases[] = {
        {"GET", "received-invoices/" + id, "second.admin"},
        {"GET", "received-invoices/" + id + "?put_in_review=true", "second.admin"},
        {"POST", "received-invoices/" + id + "/reject", "second.admin"},
        {"POST", "received-invoices/" + id + "/put-to-waiting-review", "second.admin"},
        {"GET", "received-invoices/" + id + "/export-data", "second.admin"},
        {"GET", "events?aggregate_id=" + id, "second.admin"},
        {"GET", "business-units/" + units["eslog"] + "/waiting-review", "second.admin"},
    };
    for (const auto& c : cases) {
        const auto answer = server->api(
            c.method, c.path, tokens[c.user],
            c.method == std::string("POST") ? std::optional(json::object()) : std::nullopt);
        EXPECT_EQ(answer.status, 404)
            << c.method << " " << c.path << " as " << c.user << ": " << answer.text;
    }
    // A unit of one's own tenant that one was not given is refused, not hidden.
    EXPECT_EQ(server
                  ->api("GET", "business-units/" + units["minimax"] + "/waiting-review",
                        tokens["bu.user"])
                  .status,
              403);
    // The other tenant's listing must not contain the record either, and none of the refused
    // writes may have changed it.
    const auto foreign =
        server->api("GET", "received-invoices?limit=1000", tokens["second.admin"]).body;
    for (const auto& invoice : foreign["results"]) {
        EXPECT_NE(invoice["aggregate_id"], id);
    }
    EXPECT_EQ(record(id)["status"], "WAITING_REVIEW");
    // The operator reaches the record only by naming its tenant in X-Override-Tenant-Id.
    const auto overridden =
        server->api("GET", "received-invoices/" + id, tokens["operator"], std::nullopt,
                    {{"X-Override-Tenant-Id", record(id)["tenant_id"].get<std::string>()}});
    EXPECT_EQ(overridden.status, 200);
}

// Pages through a unit's waiting-review list two at a time, feeding last_id back as start_key
// until it is null. The 1000-page cap ends the loop if last_id never clears. Every listed record
// must appear once and have a review status. The unit's waiting count must equal the number of
// records the paging saw.
TEST_F(ReceivedInvoiceTest, ListsPageByKeyAndFilter) {
    const auto unit = units["eslog"];
    std::set<std::string> mine;
    for (int i = 0; i < 5; ++i) {
        mine.insert(waiting("Paged " + std::to_string(i)));
    }
    std::set<std::string> seen;
    std::string start;
    int pages = 0;
    do {
        const auto page = server
                              ->api("GET",
                                    "business-units/" + unit + "/waiting-review?limit=2" +
                                        (start.empty() ? "" : "&start_key=" + start),
                                    tokens["bu.user"])
                              .body;
        for (const auto& invoice : page["results"]) {
            EXPECT_TRUE(seen.insert(invoice["aggregate_id"].get<std::string>()).second)
                << "listed twice";
            EXPECT_TRUE(invoice["status"] == "WAITING_REVIEW" || invoice["status"] == "IN_REVIEW");
        }
        start = page["last_id"].is_null() ? "" : page["last_id"].get<std::string>();
        ++pages;
    } while (!start.empty() && pages < 1000);
    for (const auto& id : mine) {
        EXPECT_TRUE(seen.count(id)) << id;
    }
    const auto units_list =
        server->api("GET", "business-units?count_invoices_waiting_review=true", tokens["bu.user"])
            .body["results"];
    for (const auto& u : units_list) {
        if (u["aggregate_id"] == unit) {
            EXPECT_EQ(u["number_invoices_waiting_review"].get<std::size_t>(), seen.size());
        }
    }

    // The first 10 characters of created_at, the YYYY-MM-DD date, used as a one-day range.
    const std::string today = record(*mine.begin())["created_at"].get<std::string>().substr(0, 10);
    const struct {
        std::string query;
        std::size_t at_least;
        bool only_mine;
    } filters[] = {
        {"file_name=Paged%203", 1, true},
        {"status=WAITING_REVIEW&business_unit_id=" + unit + "&file_name=Paged", 5, true},
        {"from_date=" + today + "&to_date=" + today + "&file_name=Paged", 5, true},
        {"from_date=2000-01-01&to_date=2000-01-02", 0, false},
    };
    for (const auto& f : filters) {
        const auto results = server
                                 ->api("GET", "received-invoices?sort_ascending=false&" + f.query,
                                       tokens["tenant.admin"])
                                 .body["results"];
        EXPECT_GE(results.size(), f.at_least) << f.query;
        if (f.at_least == 0) {
            EXPECT_TRUE(results.empty()) << f.query;
        }
        for (const auto& invoice : results) {
            if (f.only_mine) {
                EXPECT_NE(
                    invoice["s3_location"]["original_file_name"].get<std::string>().find("Paged"),
                    std::string::npos);
            }
        }
    }
    // An unknown status and a date not in YYYY-MM-DD form are refused with 400, not ignored.
    EXPECT_EQ(server->api("GET", "received-invoices?status=LOST", tokens["tenant.admin"]).status,
              400);
    EXPECT_EQ(
        server->api("GET", "received-invoices?from_date=01.02.2024", tokens["tenant.admin"]).status,
        400);
}

// The demo data the server starts with must include three named documents waiting for review, each
// one page. One of them arrived by email.
TEST_F(ReceivedInvoiceTest, TheDemoOrganisationStartsWithDocumentsWaitingForReview) {
    settle();
    const auto page =
        server
            ->api("GET", "business-units/" + units["eslog"] + "/waiting-review?limit=1000",
                  tokens["bu.user"])
            .body;
    std::map<std::string, json> by_name;
    for (const auto& invoice : page["results"]) {
        by_name[invoice["s3_location"]["original_file_name"]] = invoice;
    }
    for (const char* name : {"Dobavitelj 2025-0042.pdf", "Elektro marec.pdf", "Tiskarna 77.pdf"}) {
        ASSERT_TRUE(by_name.count(name)) << name;
        const json invoice = record(by_name[name]["aggregate_id"]);
        EXPECT_EQ(invoice["status"], "WAITING_REVIEW") << name;
        EXPECT_EQ(pdf_pages(fetch(invoice["file"]).text), 1) << name;
    }
    EXPECT_EQ(by_name["Elektro marec.pdf"]["source"]["type"], "EMAIL");
}

// The batch route takes its file in a member named "file" and refuses "base64file". The route may
// cut a two-page PDF into any number of records. What counts is that the pages of all records from
// batch.pdf add up to 2 and that each record waits for review.
TEST_F(ReceivedInvoiceTest, ABatchDocumentIsSplitIntoRecordsThatCoverItsPages) {
    const std::size_t before = tenant_invoice_count();
    const std::string pdf = fixtures::text_pdf({"Batch page one", "Batch page two"});
    const auto wrong_field =
        server->api("POST", "v1/batch/process-document", tokens["bu.user"],
                    json{{"base64file", base64(pdf)}, {"business_unit_id", units["eslog"]}});
    EXPECT_EQ(wrong_field.status, 400);
    const auto answer = server->api("POST", "v1/batch/process-document", tokens["bu.user"],
                                    json{{"file", base64(pdf)},
                                         {"file_name", "batch.pdf"},
                                         {"business_unit_id", units["eslog"]}});
    ASSERT_EQ(answer.status, 201) << answer.text;
    settle();
    // However the engine cuts it, every page ends in exactly one record waiting for review.
    const auto listed =
        server
            ->api("GET", "received-invoices?limit=1000&file_name=batch.pdf", tokens["tenant.admin"])
            .body;
    int pages = 0;
    for (const auto& invoice : listed["results"]) {
        const json full = record(invoice["aggregate_id"]);
        EXPECT_EQ(full["status"], "WAITING_REVIEW");
        pages += pdf_pages(fetch(full["file"]).text);
    }
    EXPECT_GE(listed["results"].size(), 1u);
    EXPECT_EQ(pages, 2);
    // The tenant count rises by exactly the number of records the batch produced.
    EXPECT_EQ(tenant_invoice_count(), before + listed["results"].size());
}
