// Electronic invoices are read exactly, bare or attached to a PDF.
#include "engine.h"
#include "pdf_tools.h"
#include "sample.h"
#include "scoring.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using namespace extraction;

void expect_exact(const corpus::Sample& s, const ExtractionResult& r) {
    for (const auto& [key, want] : s.truth.fields)
        EXPECT_EQ(r.value(key), want) << field_info(key).name;
    ASSERT_EQ(r.vat_rows.size(), s.truth.vat_rows.size());
    for (const auto& f : r.fields)
        for (const auto& v : f.values)
            EXPECT_EQ(v.confidence, 1.0) << field_info(f.key).name;
    EXPECT_EQ(r.line_items.size(), s.invoice.items.size());
}

TEST(ElectronicInvoices, BareEslogIsReadExactlyWithoutBoxes) {
    for (int i : {0, 4, 7}) { // a credit note is among them
        const auto s = corpus::make_sample(11, i);
        auto r = extract(corpus::eslog_xml(s.invoice), "invoice.xml");
        ASSERT_TRUE(r) << r.failure->reason;
        EXPECT_EQ(r.value->recognition_type, "eslog");
        expect_exact(s, *r.value);
        for (const auto& f : r.value->fields)
            for (const auto& v : f.values)
                EXPECT_FALSE(v.box.located());
    }
}

TEST(ElectronicInvoices, AnAttachedEslogWinsOverThePageAndTakesItsBoxes) {
    const auto s = corpus::make_sample(12, 1);
    const auto pdf = corpus::attach(s.pdf, "invoice.xml", corpus::eslog_xml(s.invoice));
    auto r = extract(pdf, "invoice.pdf");
    ASSERT_TRUE(r) << r.failure->reason;
    EXPECT_TRUE(r.value->recognition_type.starts_with("eslog"));
    expect_exact(s, *r.value);
    for (auto key : {FieldKey::InvoiceNumber, FieldKey::TotalAmount, FieldKey::Iban,
                     FieldKey::SupplierVatId, FieldKey::InvoiceDate})
        EXPECT_TRUE(r.value->field(key).values.at(0).box.located()) << field_info(key).name;
}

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
    EXPECT_EQ(u.value->recognition_type, "en16931-pdf");
    EXPECT_EQ(u.value->value(FieldKey::InvoiceNumber), "UBL-7");
    EXPECT_EQ(u.value->value(FieldKey::PaymentDueDate), "2026-04-01");
    EXPECT_EQ(u.value->value(FieldKey::SupplierName), "Lipa d.o.o.");
    EXPECT_EQ(u.value->value(FieldKey::TotalAmount), "122.00");
    ASSERT_EQ(u.value->vat_rows.size(), 1u);
    EXPECT_EQ(u.value->vat_rows[0].rate, "22.00");

    auto c = extract(corpus::attach(page, "factur-x.xml", cii), "cii.pdf");
    ASSERT_TRUE(c) << c.failure->reason;
    EXPECT_EQ(c.value->value(FieldKey::InvoiceDate), "2026-03-02");
    EXPECT_EQ(c.value->value(FieldKey::DocumentKind), "CREDIT_NOTE");
    EXPECT_EQ(c.value->value(FieldKey::Iban), "SI56191000000123438");
    EXPECT_EQ(c.value->value(FieldKey::TotalAmount), "-109.50");
}

TEST(ElectronicInvoices, XmlWithExternalEntitiesIsNotFollowed) {
    const std::string xml = R"(<?xml version="1.0"?>
<!DOCTYPE Invoice [<!ENTITY secret SYSTEM "file:///etc/hostname">]>
<Invoice xmlns="urn:eslog:2.00"><M_INVOIC><S_BGM><C_C106><D_1004>&secret;</D_1004></C_C106></S_BGM></M_INVOIC></Invoice>)";
    auto r = extract(xml, "evil.xml");
    // Without the entity's content there is no invoice number, so nothing was read.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.failure->kind, FailureKind::Corrupt);
}

} // namespace
} // namespace korvel
