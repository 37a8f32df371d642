// Electronic invoices are read exactly, bare or attached to a PDF.
#include "engine.h"
#include "pdf_tools.h"
#include "sample.h"
#include "scoring.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvel {
namespace {

using namespace extraction;

// Holds an extraction result to the sample it was built from with no tolerance, so any guessed or
// approximated value shows up as a mismatch.
void expect_exact(const corpus::Sample& s, const ExtractionResult& r) {
    // Only keys present in the truth are compared, so a field the result holds beyond the truth is
    // not compared here; it still has to pass the confidence check below.
    for (const auto& [key, want] : s.truth.fields)
        EXPECT_EQ(r.value(key), want) << field_info(key).name;
    // Only the number of VAT rows is compared, not their contents; an ASSERT inside a helper
    // returns only from the helper, so the calling test goes on with its own checks.
    ASSERT_EQ(r.vat_rows.size(), s.truth.vat_rows.size());
    // Every value of every field must carry exactly 1.0, compared as an exact double, because
    // nothing read from structured XML is expected to be estimated.
    for (const auto& f : r.fields)
        for (const auto& v : f.values)
            EXPECT_EQ(v.confidence, 1.0) << field_info(f.key).name;
    // Line items are counted against the invoice the sample was generated from, not against the
    // truth record.
    EXPECT_EQ(r.line_items.size(), s.invoice.items.size());
}

// Generated eslog XML, with no page around it, must be reported with the plain type eslog, match
// the truth exactly and leave every value without a located box.
TEST(ElectronicInvoices, BareEslogIsReadExactlyWithoutBoxes) {
    for (int i : {0, 4, 7}) { // a credit note is among them
        const auto s = corpus::make_sample(11, i);
        // The XML is generated from the same invoice object that produced the truth, so every
        // expected value is present in the bytes handed to extract.
        auto r = extract(corpus::eslog_xml(s.invoice), "invoice.xml");
        // The streamed message is built only when the assertion fails, so failure is dereferenced
        // only on the path where extraction returned no value.
        ASSERT_TRUE(r) << r.failure->reason;
        EXPECT_EQ(r.value->recognition_type, "eslog");
        expect_exact(s, *r.value);
        // With no rendered page there is nowhere a value could stand, so a located box on any
        // value would mean something was read from outside the XML.
        for (const auto& f : r.value->fields)
            for (const auto& v : f.values)
                EXPECT_FALSE(v.box.located());
    }
}

// The eslog XML of the very invoice printed on the page is attached to that page, so the XML
// decides the values while the page supplies where they stand.
TEST(ElectronicInvoices, AnAttachedEslogWinsOverThePageAndTakesItsBoxes) {
    const auto s = corpus::make_sample(12, 1);
    const auto pdf = corpus::attach(s.pdf, "invoice.xml", corpus::eslog_xml(s.invoice));
    auto r = extract(pdf, "invoice.pdf");
    ASSERT_TRUE(r) << r.failure->reason;
    // Only the prefix is fixed, so any suffix the engine adds for an attached eslog still passes.
    EXPECT_TRUE(r.value->recognition_type.starts_with("eslog"));
    expect_exact(s, *r.value);
    // These five fields are printed on the sample page and must come back with a box; values.at(0)
    // throws when a field has no value, which gtest reports as a failed test.
    for (auto key : {FieldKey::InvoiceNumber, FieldKey::TotalAmount, FieldKey::Iban,
                     FieldKey::SupplierVatId, FieldKey::InvoiceDate})
        EXPECT_TRUE(r.value->field(key).values.at(0).box.located()) << field_info(key).name;
}

// Hand-written UBL and CII documents unrelated to the page's sample are attached to it, so the
// values checked can only have come from the XML.
TEST(ElectronicInvoices, UblAndCiiAttachmentsAreRead) {
    const std::string ubl = R"(<?xml version="1.0"?>
<Invoice xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"
 xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"
 xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">
 <cbc:ID>UBL-7</cbc:ID><cbc:IssueDate>2026-03-02</cbc:IssueDate><cbc:DueDate>2026-04-01</cbc:DueDate>
 <cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode><cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>
 <cac:AccountingSupplierParty><cac:Party><cac:PartyTaxScheme><cbc:CompanyID>SI50223054</cbc:CompanyID></cac:PartyTaxScheme>
 <cac:PartyLegalEntity><cbc:RegistrationName>Lipa d.o.o.</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingSupplierParty>
 <cac:TaxTotal><cbc:TaxAmount currencyID="EUR">22.00</cbc:TaxAmount><cac:TaxSubtotal>
 <cbc:TaxableAmount currencyID="EUR">100.00</cbc:TaxableAmount><cbc:TaxAmount currencyID="EUR">22.00</cbc:TaxAmount>
 <cac:TaxCategory><cbc:Percent>22</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>
 <cac:LegalMonetaryTotal><cbc:TaxExclusiveAmount currencyID="EUR">100.00</cbc:TaxExclusiveAmount>
 <cbc:TaxInclusiveAmount currencyID="EUR">122.00</cbc:TaxInclusiveAmount></cac:LegalMonetaryTotal>
</Invoice>)";
    const std::string cii = R"(<?xml version="1.0"?>
<rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"
 xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"
 xmlns:udt="urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100">
 <rsm:ExchangedDocument><ram:ID>CII-9</ram:ID><ram:TypeCode>381</ram:TypeCode>
 <ram:IssueDateTime><udt:DateTimeString format="102">20260302</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>
 <rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement>
 <ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>
 <ram:SpecifiedTradeSettlementPaymentMeans><ram:PayeePartyCreditorFinancialAccount><ram:IBANID>SI56 1910 0000 0123 438</ram:IBANID></ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>
 <ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:TaxBasisTotalAmount>-100.00</ram:TaxBasisTotalAmount>
 <ram:TaxTotalAmount currencyID="EUR">-9.50</ram:TaxTotalAmount><ram:GrandTotalAmount>-109.50</ram:GrandTotalAmount>
 </ram:SpecifiedTradeSettlementHeaderMonetarySummation></ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>
</rsm:CrossIndustryInvoice>)";
    const auto page = corpus::make_sample(13, 2).pdf;
    auto u = extract(corpus::attach(page, "ubl.xml", ubl), "ubl.pdf");
    ASSERT_TRUE(u) << u.failure->reason;
    // A UBL attachment inside a PDF is reported under the common type en16931-pdf rather than the
    // name of its syntax.
    EXPECT_EQ(u.value->recognition_type, "en16931-pdf");
    EXPECT_EQ(u.value->value(FieldKey::InvoiceNumber), "UBL-7");
    EXPECT_EQ(u.value->value(FieldKey::PaymentDueDate), "2026-04-01");
    EXPECT_EQ(u.value->value(FieldKey::SupplierName), "Lipa d.o.o.");
    // The total is the tax-inclusive amount, 100.00 taxable plus 22.00 tax, not the tax-exclusive
    // one.
    EXPECT_EQ(u.value->value(FieldKey::TotalAmount), "122.00");
    ASSERT_EQ(u.value->vat_rows.size(), 1u);
    // The tax category's percent is written as 22 and must come back with two decimals as 22.00.
    EXPECT_EQ(u.value->vat_rows[0].rate, "22.00");

    auto c = extract(corpus::attach(page, "factur-x.xml", cii), "cii.pdf");
    ASSERT_TRUE(c) << c.failure->reason;
    // The CII date string in format 102 is eight digits, year then month then day, and must come
    // back with hyphens between the parts.
    EXPECT_EQ(c.value->value(FieldKey::InvoiceDate), "2026-03-02");
    // Type code 381 in the exchanged document must turn the document kind into CREDIT_NOTE.
    EXPECT_EQ(c.value->value(FieldKey::DocumentKind), "CREDIT_NOTE");
    // The IBANID is written in groups separated by spaces and must come back as one unbroken run
    // of characters.
    EXPECT_EQ(c.value->value(FieldKey::Iban), "SI56191000000123438");
    // A negative grand total keeps its minus sign rather than being turned into a positive credit.
    EXPECT_EQ(c.value->value(FieldKey::TotalAmount), "-109.50");
}

// A CII with only what a MINIMUM profile needs, its number and type code given.
std::string minimal_cii(const std::string& number_element, const std::string& type_code) {
    // The number element is spliced in as given before the type code, so callers can pass a whole
    // ram:ID, one holding only a space, or an empty string for no ID at all; the net is fixed at
    // 10.00 and the grand total at 12.20, with no tax total, supplier or IBAN.
    return R"(<?xml version="1.0"?>
<rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"
 xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"
 xmlns:udt="urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100">
 <rsm:ExchangedDocument>)" +
           number_element + "<ram:TypeCode>" + type_code + R"(</ram:TypeCode>
 <ram:IssueDateTime><udt:DateTimeString format="102">20260302</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>
 <rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement><ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>
 <ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:TaxBasisTotalAmount>10.00</ram:TaxBasisTotalAmount>
 <ram:GrandTotalAmount>12.20</ram:GrandTotalAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>
 </ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>)";
}

// Matches by substring, so a note may carry more text around the expected part; any single
// matching note is enough, and an empty notes list gives false.
bool has_note(const ExtractionResult& r, const std::string& part) {
    return std::any_of(r.notes.begin(), r.notes.end(),
                       [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

// Each attachment has a name the engine tries as an invoice but cannot read as one; extraction
// must still succeed from the page, with one note naming the attachment and its reason and another
// saying the page was used.
TEST(ElectronicInvoices, AnAttachmentThatIsNoReadableInvoiceLeavesThePageToBeReadAndSaysWhy) {
    // what only labels failure messages; name is the attachment's file name, data its bytes, and
    // reason the exact text expected after "was not read: ".
    struct Case {
        const char* what;
        std::string name, data, reason;
    };
    const std::vector<Case> cases{
        {"broken XML", "factur-x.xml", "<rsm:CrossIndustryInvoice><ram:ID>1</rsm:Cross",
         "its XML cannot be parsed"},
        {"XML of another kind", "factur-x.xml",
         R"(<?xml version="1.0"?><Order xmlns="urn:example:order"><ID>7</ID></Order>)",
         "its root element Order (urn:example:order) is no electronic invoice"},
        {"an invoice without a number", "xrechnung.xml", minimal_cii("", "380"),
         "its CII holds no invoice number"},
        {"no XML at all", "ZUGFeRD-invoice.xml", "\x89PNG\r\n", "it is not XML"},
    };
    const auto s = corpus::make_sample(12, 3);
    for (const auto& c : cases) {
        auto r = extract(corpus::attach(s.pdf, c.name, c.data), "hybrid.pdf");
        ASSERT_TRUE(r) << c.what << ": " << r.failure->reason;
        // Falling back to the page makes the recognition type text, the same as a PDF with no
        // attachment.
        EXPECT_EQ(r.value->recognition_type, "text") << c.what;
        EXPECT_TRUE(has_note(*r.value, "The attachment " + c.name + " was not read: " + c.reason))
            << c.what;
        EXPECT_TRUE(has_note(*r.value, "The page was read instead")) << c.what;
        // What the page says, not an empty record.
        EXPECT_EQ(r.value->value(FieldKey::InvoiceNumber),
                  s.truth.fields.at(FieldKey::InvoiceNumber))
            << c.what;
        EXPECT_EQ(r.value->value(FieldKey::TotalAmount), s.truth.fields.at(FieldKey::TotalAmount))
            << c.what;
    }
}

// These attachments carry names other than those used in the previous test, an image and an XML
// with an unknown root, and the result must hold no note at all.
TEST(ElectronicInvoices, AttachmentsThatAreNoInvoiceAreSkippedWithoutANote) {
    const auto s = corpus::make_sample(12, 3);
    const auto pdf = corpus::attach(corpus::attach(s.pdf, "logo.png", "\x89PNG\r\n"),
                                    "delivery.xml", "<Delivery><ID>4</ID></Delivery>");
    auto r = extract(pdf, "invoice.pdf");
    ASSERT_TRUE(r) << r.failure->reason;
    EXPECT_EQ(r.value->recognition_type, "text");
    // Checking that the notes are empty, rather than looking for one note, also rules out a note
    // about either attachment.
    EXPECT_TRUE(r.value->notes.empty());
}

// copy.xml is attached first and factur-x.xml second, both valid minimal CII; the number FX-2 and
// the kind, which only factur-x.xml's 381 type code can make a credit note, show the invoice name
// was chosen over the earlier attachment.
TEST(ElectronicInvoices, TheHybridInvoiceNameIsReadBeforeOtherInvoiceAttachments) {
    const auto page = corpus::make_sample(13, 2).pdf;
    const auto pdf = corpus::attach(
        corpus::attach(page, "copy.xml", minimal_cii("<ram:ID>OTHER-1</ram:ID>", "380")),
        "factur-x.xml", minimal_cii("<ram:ID>FX-2</ram:ID>", "381"));
    auto r = extract(pdf, "hybrid.pdf");
    ASSERT_TRUE(r) << r.failure->reason;
    EXPECT_EQ(r.value->value(FieldKey::InvoiceNumber), "FX-2");
    EXPECT_EQ(r.value->value(FieldKey::DocumentKind), "CREDIT_NOTE");
}

TEST(ElectronicInvoices, AnInvoiceWhoseRootFollowsALongCommentIsFound) {
    // Sample files of some producers open with a licence text of several kilobytes.
    auto xml = minimal_cii("<ram:ID>LONG-1</ram:ID>", "380");
    // The comment goes right after the first newline, which ends the XML declaration, so the root
    // element starts more than 8000 bytes into the text.
    xml.insert(xml.find('\n') + 1, "<!-- " + std::string(8000, 'x') + " -->\n");
    // The same text is read twice, bare and as an attachment under a hybrid name, so both ways of
    // finding the root have to get past the comment.
    auto bare = extract(xml, "invoice.xml");
    ASSERT_TRUE(bare) << bare.failure->reason;
    EXPECT_EQ(bare.value->value(FieldKey::InvoiceNumber), "LONG-1");
    auto attached =
        extract(corpus::attach(corpus::make_sample(13, 2).pdf, "factur-x.xml", xml), "hybrid.pdf");
    ASSERT_TRUE(attached) << attached.failure->reason;
    EXPECT_EQ(attached.value->recognition_type, "en16931-pdf");
    EXPECT_EQ(attached.value->value(FieldKey::InvoiceNumber), "LONG-1");
    // 12.20 is the grand total fixed in the generated CII, so it shows the attachment, not the
    // page, supplied the values.
    EXPECT_EQ(attached.value->value(FieldKey::TotalAmount), "12.20");
}

// Bare XML has no page to fall back on, so an unreadable file must fail outright with a kind and a
// reason text.
TEST(ElectronicInvoices, BareXmlThatIsNoReadableInvoiceFailsWithTheReason) {
    struct Case {
        const char* what;
        std::string xml;
        FailureKind kind;
        std::string reason;
    };
    // An unknown root is Unsupported, while unparseable XML and an ID holding only a space are
    // both Corrupt; a number that is blank counts the same as a missing one.
    const std::vector<Case> cases{
        {"XML of another kind", R"(<Order xmlns="urn:example:order"><ID>7</ID></Order>)",
         FailureKind::Unsupported, "is no electronic invoice"},
        {"broken XML", "<Invoice xmlns=\"urn:eslog:2.00\"><M_INVOIC>", FailureKind::Corrupt,
         "cannot be parsed"},
        {"an invoice without a number", minimal_cii("<ram:ID> </ram:ID>", "380"),
         FailureKind::Corrupt, "holds no invoice number"},
    };
    for (const auto& c : cases) {
        auto r = extract(c.xml, "upload.xml");
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.failure->kind, c.kind) << c.what;
        // The phrase is looked for with find, so the reason may carry more around it, such as the
        // root element's name.
        EXPECT_NE(r.failure->reason.find(c.reason), std::string::npos)
            << c.what << ": " << r.failure->reason;
    }
}

// In both syntaxes the EUR tax total stands before the DKK one; the VAT amount must be the total
// whose currencyID matches the invoice currency, 675.00, not the first found, 90.48.
TEST(ElectronicInvoices, TheVatTotalIsTheOneInTheInvoiceCurrencyWhereverItStands) {
    // A second tax total in the accounting currency may come first.
    const std::string cii = R"(<?xml version="1.0"?>
<rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"
 xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100">
 <rsm:ExchangedDocument><ram:ID>DKK-1</ram:ID></rsm:ExchangedDocument>
 <rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement>
 <ram:InvoiceCurrencyCode>DKK</ram:InvoiceCurrencyCode>
 <ram:SpecifiedTradeSettlementHeaderMonetarySummation>
 <ram:TaxTotalAmount currencyID="EUR">90.48</ram:TaxTotalAmount>
 <ram:TaxTotalAmount currencyID="DKK">675.00</ram:TaxTotalAmount>
 </ram:SpecifiedTradeSettlementHeaderMonetarySummation></ram:ApplicableHeaderTradeSettlement>
 </rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>)";
    const std::string ubl = R"(<?xml version="1.0"?>
<Invoice xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"
 xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"
 xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">
 <cbc:ID>DKK-2</cbc:ID><cbc:DocumentCurrencyCode>DKK</cbc:DocumentCurrencyCode>
 <cac:TaxTotal><cbc:TaxAmount currencyID="EUR">90.48</cbc:TaxAmount></cac:TaxTotal>
 <cac:TaxTotal><cbc:TaxAmount currencyID="DKK">675.00</cbc:TaxAmount></cac:TaxTotal>
</Invoice>)";
    // Neither document holds a date, type code or amounts other than the tax totals, so only the
    // VAT amount and currency are compared.
    for (const auto& xml : {cii, ubl}) {
        auto r = extract(xml, "invoice.xml");
        ASSERT_TRUE(r) << r.failure->reason;
        EXPECT_EQ(r.value->value(FieldKey::VatAmount), "675.00");
        EXPECT_EQ(r.value->value(FieldKey::Currency), "DKK");
    }
}

// The DOCTYPE declares an external entity and uses it as the whole content of the eslog element
// that would hold the invoice number.
TEST(ElectronicInvoices, XmlWithExternalEntitiesIsNotFollowed) {
    const std::string xml = R"(<?xml version="1.0"?>
<!DOCTYPE Invoice [<!ENTITY secret SYSTEM "file:///etc/hostname">]>
<Invoice xmlns="urn:eslog:2.00"><M_INVOIC><S_BGM><C_C106><D_1004>&secret;</D_1004></C_C106></S_BGM></M_INVOIC></Invoice>)";
    auto r = extract(xml, "evil.xml");
    // Without the entity's content there is no invoice number, so nothing was read.
    ASSERT_FALSE(r);
    // The failure kind must be Corrupt, the one a bare invoice with a blank number gets, rather
    // than Unsupported.
    EXPECT_EQ(r.failure->kind, FailureKind::Corrupt);
}

} // namespace
} // namespace korvel
