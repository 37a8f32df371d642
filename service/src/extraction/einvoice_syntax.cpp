/*
 * Describes, for each supported syntax of electronic invoice, where its header fields, document
 * type code, VAT breakdown rows and invoice lines sit, as paths of plain element names, and picks
 * the description that fits a document's root element. Each builder joins shared prefixes into
 * full paths. Field paths are read from the root, while the rate, base, amount and line cell paths
 * are read from each node that the row or line `each` path selects. The five descriptions are
 * built once, on the first call of einvoice_syntax, and the pointers it hands out stay valid for
 * the rest of the process.
 */
#include "einvoice_syntax.h"

namespace korvel::extraction {

namespace {

using K = FieldKey;

// UN/CEFACT Cross Industry Invoice D16B: Factur-X, ZUGFeRD 2, XRechnung, every profile.
EinvoiceSyntax cross_industry_invoice() {
    // Every prefix ends in a slash so it joins the next step directly: InvoiceNumber becomes
    // "ExchangedDocument/ID", which XmlDocument reads as the child ID of the root's child
    // ExchangedDocument, whatever namespace prefixes the file uses.
    const std::string doc = "ExchangedDocument/";
    const std::string trade = "SupplyChainTradeTransaction/";
    const std::string agreement = trade + "ApplicableHeaderTradeAgreement/";
    const std::string delivery = trade + "ApplicableHeaderTradeDelivery/";
    const std::string settlement = trade + "ApplicableHeaderTradeSettlement/";
    const std::string sums = settlement + "SpecifiedTradeSettlementHeaderMonetarySummation/";
    const std::string seller = agreement + "SellerTradeParty/";
    const std::string buyer = agreement + "BuyerTradeParty/";
    // Not prefixed with `trade`, because line paths are read from each
    // IncludedSupplyChainTradeLineItem node and so start below it, not at the root.
    const std::string line_settlement = "SpecifiedLineTradeSettlement/";
    // The values follow the member order of EinvoiceSyntax. For VatAmount, the first path takes
    // the tax total whose currencyID equals the invoice currency code, read by an absolute path
    // from the root. The second takes one without a currencyID, and the third takes any tax total,
    // so a single total with no attribute still gives its amount.
    return {
        "CII",
        "en16931",
        {
            {K::InvoiceNumber, {doc + "ID"}},
            {K::InvoiceDate, {doc + "IssueDateTime"}},
            {K::ServiceDate,
             {delivery + "ActualDeliverySupplyChainEvent/OccurrenceDateTime",
              settlement + "BillingSpecifiedPeriod/EndDateTime"}},
            {K::PaymentDueDate, {settlement + "SpecifiedTradePaymentTerms/DueDateDateTime"}},
            {K::Currency, {settlement + "InvoiceCurrencyCode"}},
            {K::SupplierName, {seller + "Name"}},
            {K::SupplierVatId, {seller + "SpecifiedTaxRegistration/ID[@schemeID='VA']"}},
            {K::BuyerName, {buyer + "Name"}},
            {K::BuyerVatId, {buyer + "SpecifiedTaxRegistration/ID[@schemeID='VA']"}},
            {K::Iban,
             {settlement +
              "SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/IBANID"}},
            {K::PaymentReference, {settlement + "PaymentReference"}},
            {K::PurchasingOrder, {agreement + "BuyerOrderReferencedDocument/IssuerAssignedID"}},
            {K::DeliveryNote, {delivery + "DespatchAdviceReferencedDocument/IssuerAssignedID"}},
            {K::NetAmount, {sums + "TaxBasisTotalAmount"}},
            // A second tax total may follow in the accounting currency.
            {K::VatAmount,
             {sums + "TaxTotalAmount[@currencyID=/*/" + settlement + "InvoiceCurrencyCode]",
              sums + "TaxTotalAmount[not(@currencyID)]", sums + "TaxTotalAmount"}},
            {K::TotalAmount, {sums + "GrandTotalAmount"}},
        },
        {doc + "TypeCode"},
        false,
        {settlement + "ApplicableTradeTax", "RateApplicablePercent", "BasisAmount",
         "CalculatedAmount"},
        {trade + "IncludedSupplyChainTradeLineItem", "SpecifiedTradeProduct/Name",
         "SpecifiedLineTradeDelivery/BilledQuantity",
         "SpecifiedLineTradeAgreement/NetPriceProductTradePrice/ChargeAmount",
         line_settlement + "SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount",
         line_settlement + "ApplicableTradeTax/RateApplicablePercent"},
    };
}

// ZUGFeRD 1.0 (CrossIndustryDocument) and the draft before it (Invoice of CBFBUY:5), which
// name the same parts differently from D16B.
EinvoiceSyntax cross_industry_document() {
    // Same layout of prefixes as the D16B table, but with the 1.0 element names; the draft root
    // maps to this table too, so these names serve both.
    const std::string doc = "HeaderExchangedDocument/";
    const std::string trade = "SpecifiedSupplyChainTradeTransaction/";
    const std::string agreement = trade + "ApplicableSupplyChainTradeAgreement/";
    const std::string delivery = trade + "ApplicableSupplyChainTradeDelivery/";
    const std::string settlement = trade + "ApplicableSupplyChainTradeSettlement/";
    const std::string sums = settlement + "SpecifiedTradeSettlementMonetarySummation/";
    const std::string seller = agreement + "SellerTradeParty/";
    const std::string buyer = agreement + "BuyerTradeParty/";
    const std::string line_settlement = "SpecifiedSupplyChainTradeSettlement/";
    // Unlike D16B, orders and delivery notes carry their number in ID rather than
    // IssuerAssignedID, and rates are ApplicablePercent. VatAmount has no step for a total without
    // currencyID, so after the invoice-currency match it takes the first tax total with any text.
    return {
        "ZUGFeRD 1.0",
        "zugferd1",
        {
            {K::InvoiceNumber, {doc + "ID"}},
            {K::InvoiceDate, {doc + "IssueDateTime"}},
            {K::ServiceDate,
             {delivery + "ActualDeliverySupplyChainEvent/OccurrenceDateTime",
              settlement + "BillingSpecifiedPeriod/EndDateTime"}},
            {K::PaymentDueDate, {settlement + "SpecifiedTradePaymentTerms/DueDateDateTime"}},
            {K::Currency, {settlement + "InvoiceCurrencyCode"}},
            {K::SupplierName, {seller + "Name"}},
            {K::SupplierVatId, {seller + "SpecifiedTaxRegistration/ID[@schemeID='VA']"}},
            {K::BuyerName, {buyer + "Name"}},
            {K::BuyerVatId, {buyer + "SpecifiedTaxRegistration/ID[@schemeID='VA']"}},
            {K::Iban,
             {settlement +
              "SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/IBANID"}},
            {K::PaymentReference, {settlement + "PaymentReference"}},
            {K::PurchasingOrder, {agreement + "BuyerOrderReferencedDocument/ID"}},
            {K::DeliveryNote, {delivery + "DeliveryNoteReferencedDocument/ID"}},
            {K::NetAmount, {sums + "TaxBasisTotalAmount"}},
            {K::VatAmount,
             {sums + "TaxTotalAmount[@currencyID=/*/" + settlement + "InvoiceCurrencyCode]",
              sums + "TaxTotalAmount"}},
            {K::TotalAmount, {sums + "GrandTotalAmount"}},
        },
        {doc + "TypeCode"},
        false,
        {settlement + "ApplicableTradeTax", "ApplicablePercent", "BasisAmount", "CalculatedAmount"},
        {trade + "IncludedSupplyChainTradeLineItem", "SpecifiedTradeProduct/Name",
         "SpecifiedSupplyChainTradeDelivery/BilledQuantity",
         "SpecifiedSupplyChainTradeAgreement/NetPriceProductTradePrice/ChargeAmount",
         line_settlement + "SpecifiedTradeSettlementMonetarySummation/LineTotalAmount",
         line_settlement + "ApplicableTradeTax/ApplicablePercent"},
    };
}

// OASIS UBL 2.1 Invoice and CreditNote (Peppol BIS 3, XRechnung in UBL).
EinvoiceSyntax universal_business_language(bool credit_note) {
    // UBL keeps the header directly under the Invoice or CreditNote root, so these paths start
    // there. The VAT prefix keeps only the PartyTaxScheme whose TaxScheme/ID reads VAT; element
    // names inside the predicate become local-name steps too.
    const std::string seller = "AccountingSupplierParty/Party/";
    const std::string buyer = "AccountingCustomerParty/Party/";
    const std::string vat_scheme = "PartyTaxScheme[TaxScheme/ID='VAT']/CompanyID";
    // Names fall back from the legal registration name to the trading name, and due dates from the
    // header DueDate to the one under PaymentMeans. Both type code elements are listed, and
    // whichever one the document lacks finds nothing. `credit_note` sets the root flag and picks
    // the line and quantity element names.
    return {
        "UBL",
        "en16931",
        {
            {K::InvoiceNumber, {"ID"}},
            {K::InvoiceDate, {"IssueDate"}},
            {K::ServiceDate, {"Delivery/ActualDeliveryDate", "InvoicePeriod/EndDate"}},
            {K::PaymentDueDate, {"DueDate", "PaymentMeans/PaymentDueDate"}},
            {K::Currency, {"DocumentCurrencyCode"}},
            {K::SupplierName,
             {seller + "PartyLegalEntity/RegistrationName", seller + "PartyName/Name"}},
            {K::SupplierVatId, {seller + vat_scheme}},
            {K::BuyerName, {buyer + "PartyLegalEntity/RegistrationName", buyer + "PartyName/Name"}},
            {K::BuyerVatId, {buyer + vat_scheme}},
            {K::Iban, {"PaymentMeans/PayeeFinancialAccount/ID"}},
            {K::PaymentReference, {"PaymentMeans/PaymentID"}},
            {K::PurchasingOrder, {"OrderReference/ID"}},
            {K::DeliveryNote, {"DespatchDocumentReference/ID"}},
            {K::NetAmount, {"LegalMonetaryTotal/TaxExclusiveAmount"}},
            // A second tax total may follow in the accounting currency.
            {K::VatAmount,
             {"TaxTotal/TaxAmount[@currencyID=/*/DocumentCurrencyCode]", "TaxTotal/TaxAmount"}},
            {K::TotalAmount, {"LegalMonetaryTotal/TaxInclusiveAmount"}},
        },
        {"InvoiceTypeCode", "CreditNoteTypeCode"},
        credit_note,
        {"TaxTotal/TaxSubtotal", "TaxCategory/Percent", "TaxableAmount", "TaxAmount"},
        {credit_note ? "CreditNoteLine" : "InvoiceLine", "Item/Name",
         credit_note ? "CreditedQuantity" : "InvoicedQuantity", "Price/PriceAmount",
         "LineExtensionAmount", "Item/ClassifiedTaxCategory/Percent"},
    };
}

// e-SLOG 2.0, the Slovenian EDIFACT-shaped INVOIC.
EinvoiceSyntax eslog() {
    // e-SLOG header paths start with // and so search the whole document, not only the root's
    // children. The parties are the G_SG2 groups told apart by D_3035, 'SE' for the seller prefix
    // and 'BY' for the buyer prefix; the VAT ids and the IBAN are read inside the matching group.
    const std::string seller = "//G_SG2[S_NAD/D_3035='SE']/";
    const std::string buyer = "//G_SG2[S_NAD/D_3035='BY']/";
    const std::string vat_ref = "G_SG3/S_RFF/C_C506[D_1153='VA']/D_1154";
    // ref, date and sum stop inside an open quoted literal, and each field appends its qualifier
    // and the closing "']". For example, date + "137']/D_2380" gives
    // //S_DTM/C_C507[D_2005='137']/D_2380.
    const std::string ref = "//G_SG1/S_RFF/C_C506[D_1153='";
    const std::string date = "//S_DTM/C_C507[D_2005='";
    const std::string sum = "//G_SG50/S_MOA/C_C516[D_5025='";
    // PurposeCode appears only in this table, and TotalAmount tries two summation qualifiers in
    // order. The VAT row and line paths begin with .// so each amount and rate is looked for among
    // the descendants of that row's G_SG52 or line's G_SG26 node only.
    return {
        "e-SLOG",
        "eslog",
        {
            {K::InvoiceNumber, {"//S_BGM/C_C106/D_1004"}},
            {K::InvoiceDate, {date + "137']/D_2380"}},
            {K::ServiceDate, {date + "35']/D_2380"}},
            {K::PaymentDueDate, {date + "13']/D_2380"}},
            {K::Currency, {"//S_CUX/C_C504/D_6345"}},
            {K::SupplierName, {seller + "S_NAD/C_C080/D_3036"}},
            {K::SupplierVatId, {seller + vat_ref}},
            {K::BuyerName, {buyer + "S_NAD/C_C080/D_3036"}},
            {K::BuyerVatId, {buyer + vat_ref}},
            {K::Iban, {seller + "S_FII/C_C078/D_3194"}},
            {K::PaymentReference, {ref + "PQ']/D_1154"}},
            {K::PurposeCode, {"//S_FTX[D_4451='ALQ']/C_C108/D_4440"}},
            {K::PurchasingOrder, {ref + "ON']/D_1154"}},
            {K::DeliveryNote, {ref + "AAK']/D_1154"}},
            {K::NetAmount, {sum + "389']/D_5004"}},
            {K::VatAmount, {sum + "176']/D_5004"}},
            {K::TotalAmount, {sum + "388']/D_5004", sum + "9']/D_5004"}},
        },
        {"//S_BGM/C_C002/D_1001"},
        false,
        {"//G_SG52", "S_TAX/C_C243/D_5278", ".//S_MOA/C_C516[D_5025='125']/D_5004",
         ".//S_MOA/C_C516[D_5025='124']/D_5004"},
        {"//G_SG26", "S_IMD/C_C273/D_7008", "S_QTY/C_C186/D_6060",
         "S_PRI/C_C509[D_5125='AAA']/D_5118", ".//S_MOA/C_C516[D_5025='203']/D_5004",
         ".//S_TAX/C_C243/D_5278"},
    };
}

} // namespace

// The tables are function-local statics, each built once on the first call, so the returned
// pointers never dangle. A root matches only when both its local name and its namespace URI agree,
// since "Invoice" stands for the ZUGFeRD draft, UBL or e-SLOG depending on the namespace. An empty
// namespace matches nothing and yields null.
const EinvoiceSyntax* einvoice_syntax(const std::string& root_name,
                                      const std::string& root_namespace) {
    static const EinvoiceSyntax cii = cross_industry_invoice();
    static const EinvoiceSyntax zugferd1 = cross_industry_document();
    static const EinvoiceSyntax ubl_invoice = universal_business_language(false);
    static const EinvoiceSyntax ubl_credit_note = universal_business_language(true);
    static const EinvoiceSyntax eslog_invoice = eslog();
    const std::string ubl = "urn:oasis:names:specification:ubl:schema:xsd:";
    if (root_name == "CrossIndustryInvoice" &&
        root_namespace == "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100")
        return &cii;
    if ((root_name == "CrossIndustryDocument" &&
         root_namespace == "urn:ferd:CrossIndustryDocument:invoice:1p0") ||
        (root_name == "Invoice" &&
         root_namespace == "urn:un:unece:uncefact:data:standard:CBFBUY:5"))
        return &zugferd1;
    if (root_name == "Invoice" && root_namespace == ubl + "Invoice-2")
        return &ubl_invoice;
    if (root_name == "CreditNote" && root_namespace == ubl + "CreditNote-2")
        return &ubl_credit_note;
    if (root_name == "Invoice" && root_namespace == "urn:eslog:2.00")
        return &eslog_invoice;
    return nullptr;
}

} // namespace korvel::extraction
