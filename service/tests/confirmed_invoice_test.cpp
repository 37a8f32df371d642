// Confirmed details of every review layout, read once into the record, written as e-SLOG.
#include "documents/document_error.h"
#include "documents/envelope.h"
#include "documents/eslog_invoice.h"
#include "service/invoices/confirmed_details.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

using korvel::documents::DocumentError;
using korvel::documents::Party;
using korvel::documents::write_eslog;
using korvel::service::read_confirmed;
using nlohmann::json;

namespace {

// A field as the confirm request sends it.
json field(const std::string& name, const std::string& value) {
    // Wraps the value in the one-element array the request uses, with fixed box coordinates and
    // page 0; tests vary only the text.
    return {{"name", name},
            {"value", json::array({{{"value", value},
                                    {"x", 1},
                                    {"y", 2},
                                    {"width", 3},
                                    {"height", 4},
                                    {"page_number", 0}}})}};
}

// This is the buyer given to every write_eslog call; in the generic case, whose fields name no
// buyer VAT, the BY party's VAT id is expected to be this SI11111111.
const Party kBuyer{"Demo d.o.o.", "SI11111111", "Dunajska 1", "Ljubljana", "1000", "SI"};

// Reads values back out of an e-SLOG document by XPath (prefix e for its namespace).
class EslogReader {
public:
    // XML_PARSE_NONET stops the parser from fetching anything over the network, and the prefix e
    // is bound to urn:eslog:2.00 so every query below can address the document's elements.
    explicit EslogReader(const std::string& xml)
        : doc_(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                             XML_PARSE_NONET),
               &xmlFreeDoc),
          context_(xmlXPathNewContext(doc_.get()), &xmlXPathFreeContext) {
        xmlXPathRegisterNs(context_.get(), BAD_CAST "e", BAD_CAST "urn:eslog:2.00");
    }

    // Returns the text content of each node the expression selects, in document order; an
    // expression that fails or selects no nodes gives an empty vector rather than an error.
    std::vector<std::string> all(const std::string& path) const {
        std::vector<std::string> values;
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(BAD_CAST path.c_str(), context_.get()), &xmlXPathFreeObject);
        if (result && result->nodesetval) {
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
                values.emplace_back(reinterpret_cast<const char*>(text));
                xmlFree(text);
            }
        }
        return values;
    }
    // When the match count is not exactly one it returns text such as "<0 values>" or "<2
    // values>", so a comparison fails showing the count instead of breaking on an empty result.
    std::string one(const std::string& path) const {
        const auto values = all(path);
        return values.size() == 1 ? values.front()
                                  : "<" + std::to_string(values.size()) + " values>";
    }
    // Selects the amount in a G_SG50 group whose D_5025 equals qualifier; two groups with the same
    // qualifier would read as "<2 values>".
    std::string amount(const std::string& qualifier) const {
        return one("//e:G_SG50/e:S_MOA/e:C_C516[e:D_5025='" + qualifier + "']/e:D_5004");
    }
    std::string date(const std::string& qualifier) const {
        // Only the header DTM directly under M_INVOIC is searched, so dates inside groups such as
        // G_SG8 are never picked up here.
        return one("/e:Invoice/e:M_INVOIC/e:S_DTM/e:C_C507[e:D_2005='" + qualifier + "']/e:D_2380");
    }
    // Finds the party group whose NAD role equals role ("SE" and "BY" in these tests) and returns
    // its reference with qualifier VA.
    std::string vat_id(const std::string& role) const {
        return one("//e:G_SG2[e:S_NAD/e:D_3035='" + role +
                   "']/e:G_SG3/e:S_RFF/e:C_C506[e:D_1153='VA']/e:D_1154");
    }

private:
    // doc_ is declared before context_, so it is built first, as the context needs the document,
    // and destroyed last, after the context that points into it.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_;
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context_;
};

// The check an accounting program would make: the official schema, through xmllint.
bool xmllint_accepts(const std::string& xml, std::string& output) {
    // The process id in the file name keeps test processes running at the same time from writing
    // the same file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("korvel-eslog-" + std::to_string(::getpid()) + ".xml");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // xmllint reads the file.
    std::ofstream(path, std::ios::binary) << xml;
    const std::string command =
        "xmllint --noout --schema '" KORVEL_ESLOG_SCHEMA "' '" + path.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[512];
    // If popen fails the loop is skipped and status becomes -1, so the check reports false with
    // empty output.
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    const int status = pipe ? ::pclose(pipe) : -1;
    std::filesystem::remove(path);
    // xmllint exits 0 only when the document is well formed and valid against the schema; the file
    // is removed either way.
    return status == 0;
}

} // namespace

TEST(ConfirmedInvoice, ConfirmedDataOfEveryLayoutMakesAValidDocument) {
    // Each case pairs a layout's confirmed details with the values expected in the written XML. An
    // empty service or due date means that element must be absent, and an empty net means net and
    // VAT are not checked. Amounts and dates come out normalised: "1.220,50" becomes "1220.50",
    // "05.01.2024" becomes "2024-01-05" and "25" becomes "25.00".
    const struct {
        const char* layout;
        json details;
        bool proforma;
        std::string supplier_vat, buyer_vat, number, issue, service, due, net, vat, total, currency;
        std::vector<std::string> vat_rates;
    } cases[] = {
        {"generic",
         {{"fields",
           {field("supplier_name", "Dobavitelj & Sin d.o.o."),
            field("supplier_vat_id", "SI22222222"), field("invoice_number", "2024-0042"),
            field("payment_reference", "SI00 2024-42"), field("invoice_date", "2024-03-01"),
            field("received_at_date", "2024-03-02"), field("service_date", "2024-02-29"),
            field("payment_due_date", "2024-03-31"), field("total_amount", "1.220,50"),
            field("currency", "EUR")}},
          {"vat_rates", json::array()},
          {"line_items", json::array()}},
         false,
         "SI22222222",
         "SI11111111",
         "2024-0042",
         "2024-03-01",
         "2024-02-29",
         "2024-03-31",
         "",
         "",
         "1220.50",
         "EUR",
         {}},
        {"e-SLOG with a breakdown",
         {{"fields",
           {field("vat_id_publisher", "SI33333333"), field("vat_id_buyer", "SI44444444"),
            field("invoice_number", "R-7"), field("invoice_date", "05.01.2024"),
            field("service_provided_at_date", "2024-01-04"), field("pay_until_date", "2024-02-04"),
            field("net_amount", "200.00"), field("vat_amount", "31.50"),
            field("total_amount", "231.50"), field("IBAN", "SI56 1910 0000 0123 438"),
            field("payment_purpose_code", "SUPP"), field("currency", "EUR")}},
          {"vat_rates",
           {{{"percentage", "22.00"}, {"net", "100.00"}, {"vat", "22.00"}},
            {{"percentage", "9.50"}, {"net", "100.00"}, {"vat", "9.50"}}}},
          {"line_items",
           {{field("description", "Paper"), field("quantity", "10"), field("unit_price", "10.00"),
             field("amount", "100.00"), field("vat_rate", "22.00")},
            {field("description", "Books"), field("amount", "100.00"),
             field("vat_rate", "9.50")}}}},
         false,
         "SI33333333",
         "SI44444444",
         "R-7",
         "2024-01-05",
         "2024-01-04",
         "2024-02-04",
         "200.00",
         "31.50",
         "231.50",
         "EUR",
         {"22.00", "9.50"}},
        {"v1 pro-forma in dollars",
         {{"fields",
           {field("vat_id_publisher", "HR12345678901"), field("inv_num", "PF 1"),
            field("inv_date", "2024-12-24"), field("net", "100"), field("vat", "25"),
            field("gross", "125"), field("currency_code", "USD")}},
          {"vat_rates", {{{"percentage", "0.00"}, {"net", "0.00"}, {"vat", "0.00"}}}}},
         true,
         "HR12345678901",
         "SI11111111",
         "PF 1",
         "2024-12-24",
         "",
         "",
         "100.00",
         "25.00",
         "125.00",
         "USD",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        // The proforma flag comes from the case and not from the details; it picks document code
        // 325 instead of 380 in the check below.
        const auto confirmed = read_confirmed(c.details, c.proforma);
        const std::string xml = write_eslog(confirmed, kBuyer);
        std::string lint;
        // On failure, xmllint's messages and the whole document are printed together.
        EXPECT_TRUE(xmllint_accepts(xml, lint)) << lint << xml;

        const EslogReader read(xml);
        EXPECT_EQ(read.one("//e:S_BGM/e:C_C106/e:D_1004"), c.number);
        EXPECT_EQ(read.one("//e:S_BGM/e:C_C002/e:D_1001"), c.proforma ? "325" : "380");
        EXPECT_EQ(read.vat_id("SE"), c.supplier_vat);
        EXPECT_EQ(read.vat_id("BY"), c.buyer_vat);
        EXPECT_EQ(read.date("137"), c.issue);
        // all() is used for optional dates, so a missing element compares as an empty vector
        // instead of "<0 values>".
        EXPECT_EQ(read.all("/e:Invoice/e:M_INVOIC/e:S_DTM/e:C_C507[e:D_2005='35']/e:D_2380"),
                  c.service.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{c.service});
        EXPECT_EQ(read.all("//e:G_SG8/e:S_DTM/e:C_C507[e:D_2005='13']/e:D_2380"),
                  c.due.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.due});
        // The same total must appear under two qualifiers, and net and VAT are compared only where
        // the case gives them.
        EXPECT_EQ(read.amount("388"), c.total);
        EXPECT_EQ(read.amount("9"), c.total);
        if (!c.net.empty()) {
            EXPECT_EQ(read.amount("389"), c.net);
            EXPECT_EQ(read.amount("176"), c.vat);
        }
        EXPECT_EQ(read.one("//e:S_CUX/e:C_C504/e:D_6345"), c.currency);
        // Rates appear in the order given; the v1 case's one breakdown of zeros is expected to
        // write no rate at all.
        EXPECT_EQ(read.all("//e:G_SG52/e:S_TAX/e:C_C243/e:D_5278"), c.vat_rates);
        // What is stored of the record writes the same document.
        const auto stored = korvel::service::confirmed_from_json(
            json::parse(korvel::service::confirmed_json(confirmed).dump()));
        EXPECT_EQ(write_eslog(stored, kBuyer), xml);
    }
}

TEST(ConfirmedInvoice, CarriesPartiesPaymentAndLinesFaithfully) {
    // The supplier name holds an ampersand, angle brackets and quotes, and the line description
    // holds non-ASCII letters, so both XML escaping and UTF-8 text must survive the round trip.
    const json details = {
        {"fields",
         {field("supplier_name", "Kovač & <Partner> \"d.o.o.\""),
          field("supplier_vat_id", "SI22222222"), field("invoice_number", "A/1"),
          field("invoice_date", "2024-03-01"), field("iban", "SI56191000000123438"),
          field("payment_reference", "SI12 345"), field("net_amount", "100.00"),
          field("vat_amount", "22.00"), field("total_amount", "122.00")}},
        {"line_items",
         {{field("description", "Svinčniki"), field("quantity", "4"), field("unit_price", "25.00"),
           field("amount", "100.00"), field("vat_rate", "22")}}}};
    const EslogReader read(write_eslog(read_confirmed(details, false), kBuyer));
    EXPECT_EQ(read.one("//e:G_SG2[e:S_NAD/e:D_3035='SE']/e:S_NAD/e:C_C080/e:D_3036"),
              "Kovač & <Partner> \"d.o.o.\"");
    EXPECT_EQ(read.one("//e:G_SG2[e:S_NAD/e:D_3035='SE']/e:S_NAD/e:D_3207"), "SI");
    EXPECT_EQ(read.one("//e:G_SG2[e:S_NAD/e:D_3035='BY']/e:S_NAD/e:C_C080/e:D_3036"), kBuyer.name);
    EXPECT_EQ(read.one("//e:S_FII[e:D_3035='RB']/e:C_C078/e:D_3194"), "SI56191000000123438");
    EXPECT_EQ(read.one("//e:G_SG1/e:S_RFF/e:C_C506[e:D_1153='PQ']/e:D_1154"), "SI12 345");
    EXPECT_EQ(read.one("//e:G_SG26/e:S_IMD/e:C_C273/e:D_7008"), "Svinčniki");
    // Quantity "4" is written with four decimals, and the VAT rate "22" is accepted without
    // decimals.
    EXPECT_EQ(read.one("//e:G_SG26/e:S_QTY/e:C_C186/e:D_6060"), "4.0000");
    EXPECT_EQ(read.one("//e:G_SG26/e:G_SG27/e:S_MOA/e:C_C516/e:D_5004"), "100.00");
    // The amount under qualifier 79 is expected to equal the single line's 100.00.
    EXPECT_EQ(read.amount("79"), "100.00");
}

TEST(ConfirmedInvoice, DataThatCannotMakeAValidDocumentIsRefusedWithTheReason) {
    // Each case starts from these four fields, which are enough for a valid document, and changes
    // one of them.
    const json base = {field("supplier_name", "S"), field("invoice_number", "1"),
                       field("invoice_date", "2024-01-01"), field("total_amount", "10.00")};
    // with replaces the field of the same name and keeps the others; a name not in base is never
    // added, which is why the currency case lists all its fields.
    auto with = [&](const json& replacement) {
        json fields = base;
        for (auto& f : fields) {
            if (f["name"] == replacement["name"]) {
                f = replacement;
            }
        }
        return json{{"fields", fields}};
    };
    // Each reason is a fragment that must appear in the exception text. 2023-02-29 fails because
    // 2023 is not a leap year, and 71 sevens make a number longer than the format allows.
    const struct {
        const char* name;
        json details;
        const char* reason;
    } cases[] = {
        {"no number", with(field("invoice_number", "")), "no number"},
        {"no date", with(field("invoice_date", "")), "no invoice date"},
        {"impossible date", with(field("invoice_date", "2023-02-29")), "is not a date"},
        {"no total", with(field("total_amount", "")), "no total amount"},
        {"total that is no amount", with(field("total_amount", "ten euros")), "is not an amount"},
        {"no supplier", with(field("supplier_name", "")), "names no supplier"},
        {"currency that is no code",
         json{{"fields",
               {field("supplier_name", "S"), field("invoice_number", "1"),
                field("invoice_date", "2024-01-01"), field("total_amount", "1"),
                field("currency", "euro")}}},
         "not a currency code"},
        {"number longer than the format allows",
         with(field("invoice_number", std::string(71, '7'))), "not valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reaching ADD_FAILURE means write_eslog accepted the data; an exception of another type
        // escapes the try and fails the test.
        try {
            write_eslog(read_confirmed(c.details, false), kBuyer);
            ADD_FAILURE() << "written";
        } catch (const DocumentError& error) {
            // Every refusal here must be of kind InvalidData.
            EXPECT_EQ(error.kind, DocumentError::Kind::InvalidData);
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}

TEST(ConfirmedInvoice, AmountsAndDatesAreReadInTheWaysClerksWriteThem) {
    // Totals come back as a count of hundredths in an optional, which is empty when the text is
    // not an amount.
    auto total_of = [](const std::string& text) {
        return read_confirmed(json{{"fields", {field("total_amount", text)}}}, false).total;
    };
    // "1.234,56" and "1,234.56" both give 123456, as do the cases read with the last separator
    // marking the decimals. "0.005" rounds to 1 and "1234.567" to 123457. A space or a euro sign
    // is ignored, while "-" alone or "12.3.4x" gives nothing.
    const std::pair<const char*, std::optional<long long>> amounts[] = {
        {"1234.56", 123456}, {"1.234,56", 123456},  {"1,234.56", 123456},
        {"12,5", 1250},      {"-114.36", -11436},   {"0.005", 1},
        {"100", 10000},      {"1 000,00", 100000},  {"1234.567", 123457},
        {"", std::nullopt},  {"abc", std::nullopt}, {"12.3.4x", std::nullopt},
        {"-", std::nullopt}, {"€ 12,00", 1200},
    };
    for (const auto& [text, expected] : amounts) {
        EXPECT_EQ(total_of(text), expected) << text;
    }
    // Parsed dates are rendered back with date_text, so the cases compare plain ISO text.
    auto date_of = [](const std::string& text) -> std::optional<std::string> {
        const auto date =
            read_confirmed(json{{"fields", {field("invoice_date", text)}}}, false).issue_date;
        return date ? std::optional(korvel::documents::date_text(*date)) : std::nullopt;
    };
    // Day-first dotted dates are accepted with or without leading zeros, so "1.2.2024" gives
    // 2024-02-01; 2023-02-29 and month 13 are refused.
    const std::pair<const char*, std::optional<std::string>> dates[] = {
        {"2024-02-29", "2024-02-29"}, {"29.02.2024", "2024-02-29"}, {"1.2.2024", "2024-02-01"},
        {"2023-02-29", std::nullopt}, {"2024-13-01", std::nullopt}, {"soon", std::nullopt},
    };
    for (const auto& [text, expected] : dates) {
        EXPECT_EQ(date_of(text), expected) << text;
    }
}

TEST(ConfirmedInvoice, ValuesThatAreNotOfTheirKindAreKeptAsReasonsInReadingOrder) {
    // The request lists the total before the date, yet the reasons come out as date, total, then
    // VAT base, so their order follows the reader and not the input. The numeric vat 22 adds no
    // reason.
    const json details = {{"fields",
                           {field("total_amount", "ten euros"), field("invoice_date", "tomorrow"),
                            field("invoice_number", "7"), field("supplier_name", "S")}},
                          {"vat_rates", {{{"percentage", "22"}, {"net", "much"}, {"vat", 22}}}}};
    const auto confirmed = read_confirmed(details, false);
    EXPECT_EQ(confirmed.unreadable,
              (std::vector<std::string>{"The invoice date \"tomorrow\" is not a date.",
                                        "The total amount \"ten euros\" is not an amount.",
                                        "The VAT base \"much\" is not an amount."}));
    // write_eslog refuses with the first reason alone, the unreadable date.
    try {
        write_eslog(confirmed, kBuyer);
        ADD_FAILURE() << "written";
    } catch (const DocumentError& error) {
        EXPECT_STREQ(error.what(), "The invoice date \"tomorrow\" is not a date.");
    }
}

TEST(ConfirmedInvoice, TheCanonicalNameGoesBeforeAnotherLayoutsNameForTheSameField) {
    // partner and IBAN come first in the list, yet supplier_name still wins for the supplier. The
    // empty iban does not replace IBAN, and inv_num alone supplies the number.
    const json details = {{"fields",
                           {field("partner", "Partner d.o.o."), field("IBAN", "SI56 0000"),
                            field("supplier_name", "Dobavitelj d.o.o."), field("iban", ""),
                            field("inv_num", "R-1")}}};
    const auto confirmed = read_confirmed(details, false);
    EXPECT_EQ(confirmed.supplier.name, "Dobavitelj d.o.o.");
    EXPECT_EQ(confirmed.iban, "SI56 0000"); // an empty value leaves the other name's
    EXPECT_EQ(confirmed.number, "R-1");
}

TEST(Envelope, NamesSenderReceiverPaymentAndAttachments) {
    const json details = {
        {"fields",
         {field("supplier_name", "Dobavitelj d.o.o."), field("supplier_vat_id", "SI22222222"),
          field("invoice_number", "2024-7"), field("invoice_date", "2024-03-01"),
          field("payment_due_date", "2024-03-31"), field("iban", "SI56191000000123438"),
          field("payment_reference", "SI00 7"), field("total_amount", "122.00")}}};
    const auto invoice = read_confirmed(details, false);
    // The attachment names are passed in a set order, and the creation time is passed as text.
    const std::string xml = korvel::documents::write_envelope(
        invoice, kBuyer, {"scan 7.xml", "scan 7.pdf"}, "2024-03-05T10:00:00Z");
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET),
        &xmlFreeDoc);
    ASSERT_TRUE(doc);
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
        xmlXPathNewContext(doc.get()), &xmlXPathFreeContext);
    // xmlXPathCastToString turns any result into text, so a missing node reads as an empty string
    // and a concat expression can be evaluated as well.
    auto text = [&](const char* path) {
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(BAD_CAST path, context.get()), &xmlXPathFreeObject);
        xmlChar* value = xmlXPathCastToString(result.get());
        std::string copy(reinterpret_cast<const char*>(value));
        xmlFree(value);
        return copy;
    };
    // The sender's identifier is expected to be the supplier's VAT id and its account the IBAN,
    // while the receiver is kBuyer.
    EXPECT_EQ(text("/envelope/sender/identifier"), "SI22222222");
    EXPECT_EQ(text("/envelope/sender/account"), "SI56191000000123438");
    EXPECT_EQ(text("/envelope/receiver/name"), "Demo d.o.o.");
    EXPECT_EQ(text("/envelope/doc_data/doc_id"), "2024-7");
    EXPECT_EQ(text("/envelope/payment_data/amount"), "122.00");
    EXPECT_EQ(text("/envelope/payment_data/due_date"), "2024-03-31");
    EXPECT_EQ(text("/envelope/payment_data/reference"), "SI00 7");
    // concat checks both attachment names and their order in a single comparison.
    EXPECT_EQ(text("concat(/envelope/attachments/attachment[1]/filename, '|', "
                   "/envelope/attachments/attachment[2]/filename)"),
              "scan 7.xml|scan 7.pdf");
}
