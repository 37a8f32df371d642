// Published electronic invoices give exactly what their XML says, read bare or from a PDF: the
// official EN 16931 examples (CII and UBL) and hybrid ZUGFeRD 1.0 files of several producers.
// The expected values are read from each XML by the tests' own XPath, not by the engine.
#include "einvoice_truth.h"
#include "engine.h"
#include "held_out.h"
#include "pdf_tools.h"
#include "sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace korvel {
namespace {

using namespace extraction;

const std::string kData = KORVEL_EXTRACTION_DATA;

std::string test_name(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.substr(info.param.rfind('/') + 1);
    std::replace_if(
        name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return name;
}

// Every header field the XML holds comes out as it says, and none it lacks is made up.
void expect_as_the_xml_says(const corpus::EinvoiceTruth& want, const ExtractionResult& got) {
    for (auto key : corpus::einvoice_header_keys()) {
        const auto found = want.truth.fields.find(key);
        const auto expected =
            found == want.truth.fields.end() ? std::nullopt : std::optional(found->second);
        EXPECT_EQ(got.value(key), expected) << field_info(key).name;
        for (const auto& v : got.field(key).values)
            EXPECT_EQ(v.confidence, 1.0) << field_info(key).name;
    }
    ASSERT_EQ(got.vat_rows.size(), want.truth.vat_rows.size());
    for (size_t i = 0; i < got.vat_rows.size(); ++i) {
        EXPECT_EQ(got.vat_rows[i].rate, want.truth.vat_rows[i].rate) << "row " << i;
        EXPECT_EQ(got.vat_rows[i].base, want.truth.vat_rows[i].base) << "row " << i;
        EXPECT_EQ(got.vat_rows[i].vat, want.truth.vat_rows[i].vat) << "row " << i;
    }
    EXPECT_EQ(static_cast<int>(got.line_items.size()), want.line_count);
}

corpus::EinvoiceTruth truth_of(const std::string& xml) {
    auto truth = corpus::einvoice_truth(xml);
    if (!truth)
        throw std::runtime_error("the test reads no invoice from this XML");
    // A file without an invoice number would test nothing.
    if (!truth->truth.fields.contains(FieldKey::InvoiceNumber))
        throw std::runtime_error("the XML holds no invoice number");
    return *truth;
}

class OfficialExamples : public testing::TestWithParam<std::string> {};

TEST_P(OfficialExamples, ReadBareGiveTheXmlsHeaderFields) {
    const auto xml = corpus::read_file(GetParam());
    const auto want = truth_of(xml);
    auto r = extract(xml, "invoice.xml");
    ASSERT_TRUE(r) << r.failure->reason;
    EXPECT_EQ(r.value->recognition_type, "en16931");
    expect_as_the_xml_says(want, *r.value);
}

// The names hybrid invoices use, and one no producer uses, which is found by its root.
const std::vector<std::string> kAttachmentNames{"factur-x.xml", "zugferd-invoice.xml",
                                                "ZUGFeRD-invoice.xml", "xrechnung.xml",
                                                "invoice-data.xml"};

TEST_P(OfficialExamples, AttachedToAPdfWinOverThePageAndTheDifferencesAreNoted) {
    // A page of another invoice: every header value on it differs from the XML's.
    static const auto page = corpus::make_sample(13, 2);
    const auto xml = corpus::read_file(GetParam());
    const auto want = truth_of(xml);
    const auto& name =
        kAttachmentNames[std::hash<std::string>{}(GetParam()) % kAttachmentNames.size()];
    auto r = extract(corpus::attach(page.pdf, name, xml), "hybrid.pdf");
    ASSERT_TRUE(r) << r.failure->reason;
    EXPECT_EQ(r.value->recognition_type, "en16931-pdf") << name;
    expect_as_the_xml_says(want, *r.value);
    const auto& notes = r.value->notes;
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                            [&](const std::string& n) {
                                return n.find("invoice_number as \"" + page.invoice.number +
                                              "\"") != std::string::npos;
                            }))
        << "no note of the page's invoice number " << page.invoice.number;
}

INSTANTIATE_TEST_SUITE_P(Files, OfficialExamples,
                         testing::ValuesIn(corpus::files_under(kData + "/en16931", {".xml"})),
                         test_name);

class ZugferdOneFiles : public testing::TestWithParam<std::string> {};

TEST_P(ZugferdOneFiles, ReadWithTheirAttachmentGiveItsHeaderFields) {
    const auto pdf = corpus::read_file(GetParam());
    const auto want = truth_of(corpus::attached_file(pdf, "ZUGFeRD-invoice.xml"));
    auto r = extract(pdf, "hybrid.pdf");
    ASSERT_TRUE(r) << r.failure->reason;
    EXPECT_EQ(r.value->recognition_type, "zugferd1-pdf");
    expect_as_the_xml_says(want, *r.value);
    EXPECT_GE(r.value->page_count, 1);
    EXPECT_FALSE(r.value->text_blocks.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, ZugferdOneFiles,
                         testing::ValuesIn(corpus::files_under(kData + "/zugferd-v1", {".pdf"})),
                         test_name);

// The same files' printed pages, their attachments stripped: the supplier read from the page
// is the XML's seller, never a label, a branch or the buyer. A name the XML breaks over lines
// stands on the page as those lines, and the whole name, one of them or nothing may be read.
TEST(ZugferdOnePages, WithoutTheirAttachmentGiveTheSellersNameAndNoOther) {
    const auto invoices = corpus::held_out_invoices(kData + "/zugferd-v1");
    ASSERT_FALSE(invoices.empty());
    for (const auto& invoice : invoices) {
        const auto want = invoice.truth.fields.find(FieldKey::SupplierName);
        if (want == invoice.truth.fields.end())
            continue; // the page does not print it
        auto r = extract(invoice.pdf, invoice.name);
        ASSERT_TRUE(r) << invoice.name << ": " << r.failure->reason;
        const auto got = r.value->value(FieldKey::SupplierName);
        std::vector<std::string> lines;
        std::string joined;
        std::istringstream in(want->second);
        for (std::string line; std::getline(in, line);) {
            line.erase(line.find_last_not_of(" ") + 1);
            lines.push_back(line);
            joined += (joined.empty() ? "" : " ") + line;
        }
        if (lines.size() == 1)
            EXPECT_EQ(got, want->second) << invoice.name;
        else
            EXPECT_TRUE(!got || *got == joined ||
                        std::find(lines.begin(), lines.end(), *got) != lines.end())
                << invoice.name << ": " << *got;
    }
}

TEST(ElectronicInvoiceFiles, EveryCopiedFileIsInTheTables) {
    // A folder moved or emptied would otherwise leave the tables above quietly empty.
    EXPECT_EQ(corpus::files_under(kData + "/en16931/cii-examples", {".xml"}).size(), 15u);
    EXPECT_EQ(corpus::files_under(kData + "/en16931/ubl-examples", {".xml"}).size(), 19u);
    EXPECT_EQ(corpus::files_under(kData + "/zugferd-v1", {".pdf"}).size(), 21u);
}

} // namespace
} // namespace korvel
