// What a tenant's processing switches do to its documents: rejection of documents lacking key
// data once they are read, confirmation of e-SLOG invoices without review, the duplicate check at
// confirmation, and the alerts these send to the tenant's notification addresses.
#include "documents/fixtures.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using korvel::testing::TestServer;
using nlohmann::json;
namespace fixtures = korvel::testing;

namespace {

// The addresses alert_settings puts on the tenant; the mail checks compare recipients with this
// list, in this order.
const std::vector<std::string> kAlerted = {"racuni@demo.example", "vodja@demo.example"};

// Sets the two alert addresses and turns the other three notification switches off.
json alert_settings() {
    return {{"notification_emails", kAlerted},
            {"notify_new_document", false},
            {"auto_response_new_document", false},
            {"send_daily_summary", false}};
}

// An invoice as a supplier prints it, every key datum on a line of its own.
std::vector<std::string> invoice_lines(const std::string& number) {
    // Each key datum sits on its own line so without() can drop one by its first words; an empty
    // number leaves "RACUN st. ".
    return {"Dobavitelj d.o.o.",
            "Trzaska cesta 20, 1000 Ljubljana",
            "ID za DDV: SI11223359",
            "",
            "Kupec: Demo d.o.o., Slovenska cesta 1, 1000 Ljubljana",
            "ID za DDV kupca: SI12345679",
            "",
            "RACUN st. " + number,
            "Datum racuna: 03.03.2025",
            "Rok placila: 02.04.2025",
            "",
            "Osnova za DDV 22 %: 100,00 EUR",
            "DDV 22 %: 22,00 EUR",
            "Za placilo: 122,00 EUR"};
}

// The lines without those that start with any of `left_out`.
std::vector<std::string> without(std::vector<std::string> lines,
                                 const std::vector<std::string>& left_out) {
    // A line is dropped when it starts with any prefix: "DDV 22" drops the VAT line but not "ID za
    // DDV", and "Za" drops only the payable total.
    std::erase_if(lines, [&](const std::string& line) {
        return std::any_of(left_out.begin(), left_out.end(),
                           [&](const std::string& start) { return line.starts_with(start); });
    });
    return lines;
}

std::string eslog_sample() {
    // Reads the whole sample file into one string.
    std::ifstream sample(KORVEL_ESLOG_SAMPLE);
    return {std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>()};
}

// A processing configuration as the API takes it: the flow and the duplicate-check switch.
json processing(const std::string& flow, bool check_unique) {
    return {{"name", "ProcessingConfigurationDto"},
            {"processing_flow", flow},
            {"check_unique_invoices", check_unique}};
}

// A value as the review sends it: typed by hand, not located on the page.
json typed(const std::string& name, const std::string& value) {
    return {{"name", name},
            {"value", json::array({{{"value", value},
                                    {"x", -1},
                                    {"y", -1},
                                    {"width", -1},
                                    {"height", -1},
                                    {"page_number", -1}}})}};
}

class TenantSwitchesTest : public ::testing::Test {
protected:
    // A unit that hands its confirmed documents to a user's folder, so confirmation is where
    // the service's part ends. A null `own_processing` follows the tenant's.
    std::string unit(const std::string& token, const std::string& name,
                     const json& own_processing) {
        // Every unit exports to a folder and has no import configuration; `own_processing` is sent
        // as given, null included.
        const auto created = server.api("POST", "business-units", token,
                                        json{{"name", name},
                                             {"ident", ""},
                                             {"integration_type", "ESLOG"},
                                             {"integration_configuration",
                                              {{"import_configuration", nullptr},
                                               {"export_configuration",
                                                {{"name", "FolderExportConfigurationDto"},
                                                 {"folder_path", "C:\\Korvel\\Izvoz"},
                                                 {"export_eslog_envelope", false}}},
                                               {"processing_configuration", own_processing}}}});
        EXPECT_EQ(created.status, 201) << created.text;
        // On failure the EXPECT records it and an empty id is returned.
        return created.body.value("aggregate_id", "");
    }
    // The document, processed.
    std::string processed(const std::string& token, const std::string& unit_id,
                          const std::string& bytes, const std::string& file_name) {
        const auto submitted = server.api("POST", "v1/process-invoice", token,
                                          json{{"base64file", fixtures::base64(bytes)},
                                               {"file_name", file_name},
                                               {"business_unit_id", unit_id}});
        EXPECT_EQ(submitted.status, 201) << submitted.text;
        // Waiting on the received-invoice service makes the record read next reflect the finished
        // processing.
        server.app().services().received_invoices->wait_until_processed();
        return submitted.body.value("aggregate_id", "");
    }
    json record(const std::string& token, const std::string& id) {
        return server.api("GET", "received-invoices/" + id, token).body;
    }
    json last_event(const std::string& token, const std::string& id) {
        // One event is asked for; the last of the results is taken, or an empty object when there
        // is none.
        const auto events = server.api("GET", "events?limit=1&aggregate_id=" + id, token);
        const json& results = events.body["results"];
        return results.empty() ? json::object() : results.back();
    }
    // The addresses mailed `kind` about the document named `about`, with the last text.
    std::pair<std::vector<std::string>, std::string> mailed(const std::string& kind,
                                                            const std::string& about) {
        std::vector<std::string> to;
        std::string text;
        // A message counts when its kind matches and its text contains `about`, here a file name;
        // addresses are gathered in outbox order and text keeps the last match.
        const auto outbox = server.raw("GET", "/__test__/codes", "", "");
        for (const auto& message : outbox.body["results"]) {
            const std::string code = message["code"];
            if (message["kind"] == kind && code.find(about) != std::string::npos) {
                to.push_back(message["to"]);
                text = code;
            }
        }
        return {to, text};
    }
    int confirm(const std::string& token, const std::string& id, const std::string& number) {
        // Opening the record with put_in_review=true comes before confirm; its answer is not
        // checked.
        server.api("GET", "received-invoices/" + id + "?put_in_review=true", token);
        // Only the supplier VAT ID and the invoice number are typed in, so two invoices confirmed
        // with the same number carry the same pair.
        const json body = {
            {"received_invoice_id", id},
            {"details",
             {{"fields", {typed("supplier_vat_id", "SI11223359"), typed("invoice_number", number)}},
              {"vat_rates", json::array()},
              {"line_items", json::array()}}},
            {"is_proforma", false},
            {"merge_attachments", json::array()},
            {"minimax_customer_id", nullptr},
            {"ignore_duplicate_check", false}};
        const auto answer = server.api("POST", "received-invoices/" + id + "/confirm", token, body);
        // Either 204 or the duplicate-number refusal is expected; the status is returned for the
        // case to compare.
        EXPECT_TRUE(answer.status == 204 ||
                    answer.body.value("code", "") == "INVOICE_NUMBER_EXISTS")
            << answer.text;
        return answer.status;
    }

    TestServer server;
};

TEST_F(TenantSwitchesTest, DocumentsLackingKeyDataAreRejectedOnceReadWhenTheTenantAsks) {
    const std::string token = server.id_token("tenant.admin");
    ASSERT_EQ(server
                  .api("PATCH", "tenant", token,
                       json{{"reject_incomplete_documents", true},
                            {"notification_configuration", alert_settings()}})
                  .status,
              200);
    // Two units of one tenant: one sends documents to review, one exports them without it.
    const std::string reviewed = unit(token, "Pregled", processing("REVIEW_REQUIRED", false));
    const std::string direct = unit(token, "Brez pregleda", processing("DIRECT_EXPORT", false));

    // A null reason means no rejection and no mail; otherwise it is the expected reason of both
    // the rejection event and the alert.
    const struct {
        const char* name;
        std::string unit;
        std::vector<std::string> lines;
        const char* status;
        const char* reason; // of the rejection
    } cases[] = {
        {"complete", reviewed, invoice_lines("R-2025-1"), "WAITING_REVIEW", nullptr},
        {"complete without review", direct, invoice_lines("R-2025-2"), "CONFIRMED", nullptr},
        {"no number", reviewed, without(invoice_lines(""), {"RACUN"}), "REJECTED",
         "Key data missing: invoice number."},
        {"no supplier VAT ID", reviewed, without(invoice_lines("R-2025-3"), {"ID za DDV: "}),
         "REJECTED", "Key data missing: supplier VAT ID."},
        {"no buyer VAT ID", reviewed, without(invoice_lines("R-2025-4"), {"ID za DDV kupca"}),
         "REJECTED", "Key data missing: buyer VAT ID."},
        {"no amounts", reviewed, without(invoice_lines("R-2025-5"), {"Osnova", "DDV 22", "Za"}),
         "REJECTED", "Key data missing: total amount."},
        {"no buyer", reviewed, without(invoice_lines("R-2025-6"), {"Kupec"}), "REJECTED",
         "Key data missing: buyer name, supplier VAT ID, buyer VAT ID."},
        {"not confirmed without review when incomplete", direct,
         without(invoice_lines("R-2025-7"), {"ID za DDV kupca"}), "REJECTED",
         "Key data missing: buyer VAT ID."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file name, which mailed() uses to find that case's alert and no
        // other.
        const std::string file = std::string(c.name) + ".pdf";
        const std::string id = processed(token, c.unit, fixtures::lines_pdf(c.lines), file);
        EXPECT_EQ(record(token, id)["status"], c.status);
        const auto [to, text] = mailed("document_rejected", file);
        if (!c.reason) {
            EXPECT_TRUE(to.empty()) << text;
            continue;
        }
        // The rejection must be the document's latest event, recorded as by the system, with the
        // same reason as the mail.
        const json event = last_event(token, id);
        EXPECT_EQ(event["name"], "ReceivedInvoiceRejected");
        EXPECT_EQ(event["modified_by"], "system");
        EXPECT_EQ(event["event_json"]["reason"], c.reason);
        EXPECT_EQ(to, kAlerted);
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }

    // Switched off, an incomplete document waits for a person like any other.
    ASSERT_EQ(
        server.api("PATCH", "tenant", token, json{{"reject_incomplete_documents", false}}).status,
        200);
    // The same document with no number, sent with the switch off, must stay in review with no mail
    // naming off.pdf.
    const std::string id = processed(
        token, reviewed, fixtures::lines_pdf(without(invoice_lines(""), {"RACUN"})), "off.pdf");
    EXPECT_EQ(record(token, id)["status"], "WAITING_REVIEW");
    EXPECT_TRUE(mailed("document_rejected", "off.pdf").first.empty());
}

TEST_F(TenantSwitchesTest, EslogInvoicesSkipReviewWhenTheTenantAsks) {
    const std::string token = server.id_token("tenant.admin");
    const std::string reviewed = unit(token, "Pregled", processing("REVIEW_REQUIRED", false));
    // The same e-SLOG bytes are sent in two cases under different names; the PDF is a complete
    // invoice.
    const std::string eslog = eslog_sample();
    const std::string pdf = fixtures::lines_pdf(invoice_lines("R-2025-8"));

    const struct {
        const char* name;
        bool switched_on;
        std::string bytes;
        const char* file;
        const char* status;
    } cases[] = {
        {"e-SLOG, switch on", true, eslog, "on.xml", "CONFIRMED"},
        {"PDF, switch on", true, pdf, "on.pdf", "WAITING_REVIEW"},
        {"e-SLOG, switch off", false, eslog, "off.xml", "WAITING_REVIEW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The switch is set again before each case, so each case's result depends only on its own
        // setting.
        ASSERT_EQ(
            server
                .api("PATCH", "tenant", token, json{{"auto_confirm_eslog_invoices", c.switched_on}})
                .status,
            200);
        const std::string id = processed(token, reviewed, c.bytes, c.file);
        const json invoice = record(token, id);
        EXPECT_EQ(invoice["status"], c.status);
        // Only the confirmed case checks the reason and that its number and fields were filled
        // from what was read.
        if (std::string(c.status) == "CONFIRMED") {
            EXPECT_EQ(last_event(token, id)["event_json"]["reason"],
                      "An e-SLOG invoice is confirmed without review.");
            // Confirmed from what was read, so it is listed and exported as a reviewed one is.
            EXPECT_FALSE(invoice["invoice_number"].get<std::string>().empty()) << invoice.dump();
            EXPECT_FALSE(invoice["details"]["fields"].empty());
        }
    }
}

// An invoice read again, where nobody would look at it before it is exported, waits for review
// instead, and the tenant is told.
TEST_F(TenantSwitchesTest, ARepeatedInvoiceThatWouldSkipReviewWaitsForItWhereDuplicatesAreChecked) {
    const std::string token = server.id_token("tenant.admin");
    // Auto-confirm is on for every case; what varies is the unit's duplicate switch.
    ASSERT_EQ(server
                  .api("PATCH", "tenant", token,
                       json{{"auto_confirm_eslog_invoices", true},
                            {"notification_configuration", alert_settings()}})
                  .status,
              200);
    const struct {
        const char* name;
        bool check_unique;
        const char* second; // status of the second copy
    } cases[] = {
        {"checked", true, "WAITING_REVIEW"},
        {"not checked", false, "CONFIRMED"},
    };
    const std::string eslog = eslog_sample();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh unit per case, carrying that case's switch.
        const std::string unit_id =
            unit(token, c.name, processing("REVIEW_REQUIRED", c.check_unique));
        const std::string first =
            processed(token, unit_id, eslog, std::string(c.name) + " first.xml");
        EXPECT_EQ(record(token, first)["status"], "CONFIRMED");
        const std::string second_file = std::string(c.name) + " second.xml";
        // The identical bytes arrive again under another name.
        const std::string second = processed(token, unit_id, eslog, second_file);
        EXPECT_EQ(record(token, second)["status"], c.second);
        const auto [to, text] = mailed("duplicate_invoice", second_file);
        if (c.check_unique) {
            // value() gives an empty reason when the field is missing, so find returns npos and
            // the check fails.
            EXPECT_NE(last_event(token, second)["event_json"]
                          .value("reason", "")
                          .find("already confirmed"),
                      std::string::npos);
            EXPECT_EQ(to, kAlerted);
        } else {
            EXPECT_TRUE(to.empty()) << text;
        }
    }
}

TEST_F(TenantSwitchesTest, TheDuplicateCheckAtConfirmationFollowsTheUnitsSwitch) {
    // The second organisation keeps its processing defaults in the generic configuration.
    const std::string token = server.id_token("second.admin");
    // The tenant's own processing turns the duplicate check on, which the unit with null
    // processing is expected to follow.
    ASSERT_EQ(server
                  .api("PATCH", "tenant", token,
                       json{{"notification_configuration", alert_settings()},
                            {"integration_configuration",
                             {{"import_configuration",
                               {{"name", "AzureConfigurationCreateDto"},
                                {"email", "prejeti@druga.korvel.example"}}},
                              {"export_configuration", nullptr},
                              {"processing_configuration", processing("REVIEW_REQUIRED", true)}}}})
                  .status,
              200);
    const struct {
        const char* name;
        json own;
        int second; // answer to confirming the second invoice with the same number
    } cases[] = {
        {"own switch on", processing("REVIEW_REQUIRED", true), 400},
        {"own switch off", processing("REVIEW_REQUIRED", false), 204},
        {"the tenant's switch", nullptr, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string unit_id = unit(token, c.name, c.own);
        // The number includes the case name, so numbers never repeat across cases.
        const std::string number = std::string("D-") + c.name;
        const std::string first_file = std::string(c.name) + " first.pdf";
        const std::string second_file = std::string(c.name) + " second.pdf";
        // The two PDFs carry no invoice data; the number and supplier VAT ID come only from what
        // confirm types in.
        const std::string first =
            processed(token, unit_id, fixtures::text_pdf({"Invoice one"}), first_file);
        const std::string second =
            processed(token, unit_id, fixtures::text_pdf({"Invoice two"}), second_file);
        EXPECT_EQ(confirm(token, first, number), 204);
        EXPECT_EQ(confirm(token, second, number), c.second);
        // A refused confirmation must leave the second invoice in review.
        EXPECT_EQ(record(token, second)["status"], c.second == 204 ? "CONFIRMED" : "IN_REVIEW");
        const auto [to, text] = mailed("duplicate_invoice", second_file);
        if (c.second == 400) {
            EXPECT_EQ(to, kAlerted);
            EXPECT_NE(text.find(number), std::string::npos) << text;
            // The alert must name the repeated number and the supplier VAT ID that confirm typed.
            EXPECT_NE(text.find("SI11223359"), std::string::npos) << text;
        } else {
            EXPECT_TRUE(to.empty()) << text;
        }
        // The first invoice, confirmed while its number was still unique, never triggers a
        // duplicate alert.
        EXPECT_TRUE(mailed("duplicate_invoice", first_file).first.empty());
    }
}

} // namespace
