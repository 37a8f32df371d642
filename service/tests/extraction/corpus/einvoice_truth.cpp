/*
 * Reads the expected header fields, VAT rows and item-line count out of an e-invoice XML, so that
 * extraction results can be scored against them. einvoice_truth parses the XML and picks a Syntax
 * from the root element's name and namespace. The choices are CII, two forms of ZUGFeRD 1.0, and
 * UBL invoices and credit notes. It then evaluates that syntax's XPath expressions through a Query
 * bound to the parsed document. Each field takes the first path that yields non-blank text and is
 * normalized by its data type, while the document kind comes from the root name or the type code.
 * attached_file pulls a named embedded file out of a PDF, and files_under and read_file gather
 * corpus files from disk.
 */
#include "einvoice_truth.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace korvel::corpus {

namespace {

using K = FieldKey;

// One e-invoice format written as XPath: the prefixes bound for its expressions, fallback paths
// for each field tried in order, and absolute paths for the type code, the tax rows and the lines.
// row_rate, row_base and row_vat are relative, because they are evaluated with a tax row as the
// context node.
struct Syntax {
    std::string root_namespace;
    std::vector<std::pair<std::string, std::string>> prefixes;
    std::map<K, std::vector<std::string>> paths; // XPath expressions, the first with a text counts
    std::string type_code;
    std::string rows, row_rate, row_base, row_vat;
    std::string lines;
};

// Namespace of the aggregate elements, used by both ZUGFeRD 1.0 variants.
const std::string kRam12 =
    "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:12";

// ServiceDate falls back from the delivery event to the end of the billing period. The predicate
// on VatAmount keeps the tax total whose currencyID equals the invoice currency, or one that has
// no currencyID, so a second total in another currency is not read.
Syntax cii() {
    const std::string s = "/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction/";
    const std::string agreement = s + "ram:ApplicableHeaderTradeAgreement/";
    const std::string settlement = s + "ram:ApplicableHeaderTradeSettlement/";
    const std::string sums = settlement + "ram:SpecifiedTradeSettlementHeaderMonetarySummation/";
    return {
        "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100",
        {{"rsm", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"},
         {"ram",
          "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"},
         {"udt", "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100"}},
        {{K::InvoiceNumber, {"/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:ID"}},
         {K::InvoiceDate,
          {"/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:IssueDateTime/udt:DateTimeString"}},
         {K::ServiceDate,
          {s + "ram:ApplicableHeaderTradeDelivery/ram:ActualDeliverySupplyChainEvent/"
               "ram:OccurrenceDateTime/udt:DateTimeString",
           settlement + "ram:BillingSpecifiedPeriod/ram:EndDateTime/udt:DateTimeString"}},
         {K::PaymentDueDate,
          {settlement + "ram:SpecifiedTradePaymentTerms/ram:DueDateDateTime/udt:DateTimeString"}},
         {K::Currency, {settlement + "ram:InvoiceCurrencyCode"}},
         {K::SupplierName, {agreement + "ram:SellerTradeParty/ram:Name"}},
         {K::SupplierVatId,
          {agreement + "ram:SellerTradeParty/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']"}},
         {K::BuyerName, {agreement + "ram:BuyerTradeParty/ram:Name"}},
         {K::BuyerVatId,
          {agreement + "ram:BuyerTradeParty/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']"}},
         {K::Iban,
          {settlement + "ram:SpecifiedTradeSettlementPaymentMeans/"
                        "ram:PayeePartyCreditorFinancialAccount/ram:IBANID"}},
         {K::PaymentReference, {settlement + "ram:PaymentReference"}},
         {K::NetAmount, {sums + "ram:TaxBasisTotalAmount"}},
         {K::VatAmount,
          {sums + "ram:TaxTotalAmount[@currencyID=" + settlement +
           "ram:InvoiceCurrencyCode or not(@currencyID)]"}},
         {K::TotalAmount, {sums + "ram:GrandTotalAmount"}}},
        "/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:TypeCode",
        settlement + "ram:ApplicableTradeTax",
        "ram:RateApplicablePercent",
        "ram:BasisAmount",
        "ram:CalculatedAmount",
        s + "ram:IncludedSupplyChainTradeLineItem"};
}

// ZUGFeRD 1.0, and its draft whose elements below the root's children have no namespace: the
// prefix "ram:" is then left out of every path.
Syntax zugferd1(const std::string& root, const std::string& root_namespace, bool qualified) {
    // When qualified is false, r and date are empty. A path then names unprefixed elements, which
    // match only elements with no namespace, and a date is read from the date element itself
    // rather than from a udt child.
    const std::string r = qualified ? "ram:" : "";
    const std::string date = qualified ? "/udt:DateTimeString" : "";
    const std::string doc = "/rsm:" + root + "/rsm:HeaderExchangedDocument/";
    const std::string s = "/rsm:" + root + "/rsm:SpecifiedSupplyChainTradeTransaction/";
    const std::string agreement = s + r + "ApplicableSupplyChainTradeAgreement/";
    const std::string settlement = s + r + "ApplicableSupplyChainTradeSettlement/";
    const std::string sums = settlement + r + "SpecifiedTradeSettlementMonetarySummation/";
    return {root_namespace,
            {{"rsm", root_namespace},
             {"ram", kRam12},
             {"udt", "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:15"}},
            {{K::InvoiceNumber, {doc + r + "ID"}},
             {K::InvoiceDate, {doc + r + "IssueDateTime" + date}},
             {K::ServiceDate,
              {s + r + "ApplicableSupplyChainTradeDelivery/" + r +
                   "ActualDeliverySupplyChainEvent/" + r + "OccurrenceDateTime" + date,
               settlement + r + "BillingSpecifiedPeriod/" + r + "EndDateTime" + date}},
             {K::PaymentDueDate,
              {settlement + r + "SpecifiedTradePaymentTerms/" + r + "DueDateDateTime" + date}},
             {K::Currency, {settlement + r + "InvoiceCurrencyCode"}},
             {K::SupplierName, {agreement + r + "SellerTradeParty/" + r + "Name"}},
             {K::SupplierVatId,
              {agreement + r + "SellerTradeParty/" + r + "SpecifiedTaxRegistration/" + r +
               "ID[@schemeID='VA']"}},
             {K::BuyerName, {agreement + r + "BuyerTradeParty/" + r + "Name"}},
             {K::BuyerVatId,
              {agreement + r + "BuyerTradeParty/" + r + "SpecifiedTaxRegistration/" + r +
               "ID[@schemeID='VA']"}},
             {K::Iban,
              {settlement + r + "SpecifiedTradeSettlementPaymentMeans/" + r +
               "PayeePartyCreditorFinancialAccount/" + r + "IBANID"}},
             {K::PaymentReference, {settlement + r + "PaymentReference"}},
             {K::NetAmount, {sums + r + "TaxBasisTotalAmount"}},
             {K::VatAmount, {sums + r + "TaxTotalAmount"}},
             {K::TotalAmount, {sums + r + "GrandTotalAmount"}}},
            doc + r + "TypeCode",
            settlement + r + "ApplicableTradeTax",
            r + "ApplicablePercent",
            r + "BasisAmount",
            r + "CalculatedAmount",
            s + r + "IncludedSupplyChainTradeLineItem"};
}

// root is Invoice or CreditNote, and it sets the namespace, the type-code element and the line
// element, for example cbc:CreditNoteTypeCode and cac:CreditNoteLine. Names prefer
// RegistrationName over PartyName. The VAT id is the CompanyID whose tax scheme is VAT, and the
// VAT amount is the TaxTotal in the document currency.
Syntax ubl(const std::string& root) {
    const std::string ns = "urn:oasis:names:specification:ubl:schema:xsd:" + root + "-2";
    const std::string d = "/doc:" + root + "/";
    const std::string seller = d + "cac:AccountingSupplierParty/cac:Party/";
    const std::string buyer = d + "cac:AccountingCustomerParty/cac:Party/";
    const std::string vat = "cac:PartyTaxScheme[cac:TaxScheme/cbc:ID='VAT']/cbc:CompanyID";
    const std::string name = "cac:PartyLegalEntity/cbc:RegistrationName";
    return {ns,
            {{"doc", ns},
             {"cac", "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"},
             {"cbc", "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"}},
            {{K::InvoiceNumber, {d + "cbc:ID"}},
             {K::InvoiceDate, {d + "cbc:IssueDate"}},
             {K::ServiceDate,
              {d + "cac:Delivery/cbc:ActualDeliveryDate", d + "cac:InvoicePeriod/cbc:EndDate"}},
             {K::PaymentDueDate, {d + "cbc:DueDate", d + "cac:PaymentMeans/cbc:PaymentDueDate"}},
             {K::Currency, {d + "cbc:DocumentCurrencyCode"}},
             {K::SupplierName, {seller + name, seller + "cac:PartyName/cbc:Name"}},
             {K::SupplierVatId, {seller + vat}},
             {K::BuyerName, {buyer + name, buyer + "cac:PartyName/cbc:Name"}},
             {K::BuyerVatId, {buyer + vat}},
             {K::Iban, {d + "cac:PaymentMeans/cac:PayeeFinancialAccount/cbc:ID"}},
             {K::PaymentReference, {d + "cac:PaymentMeans/cbc:PaymentID"}},
             {K::NetAmount, {d + "cac:LegalMonetaryTotal/cbc:TaxExclusiveAmount"}},
             {K::VatAmount,
              {d + "cac:TaxTotal/cbc:TaxAmount[@currencyID=" + d + "cbc:DocumentCurrencyCode]"}},
             {K::TotalAmount, {d + "cac:LegalMonetaryTotal/cbc:TaxInclusiveAmount"}}},
            d + "cbc:" + root + "TypeCode",
            d + "cac:TaxTotal/cac:TaxSubtotal",
            "cac:TaxCategory/cbc:Percent",
            "cbc:TaxableAmount",
            "cbc:TaxAmount",
            d + "cac:" + root + "Line"};
}

// Both the name and the namespace must match. The root name Invoice leads to the unqualified
// ZUGFeRD draft or to UBL according to the namespace alone. cii() and ubl() build a whole Syntax
// here just to read its namespace, and anything unmatched gives nullopt.
std::optional<Syntax> syntax_of(const std::string& root, const std::string& ns) {
    if (root == "CrossIndustryInvoice" && ns == cii().root_namespace)
        return cii();
    if (root == "CrossIndustryDocument" && ns == "urn:ferd:CrossIndustryDocument:invoice:1p0")
        return zugferd1(root, ns, true);
    if (root == "Invoice" && ns == "urn:un:unece:uncefact:data:standard:CBFBUY:5")
        return zugferd1(root, ns, false);
    if ((root == "Invoice" || root == "CreditNote") && ns == ubl(root).root_namespace)
        return ubl(root);
    return std::nullopt;
}

// "0012.5" -> "12.50", "-3" -> "-3.00", "1.23400" -> "1.234": two decimals at least.
std::string decimal(std::string s) {
    std::string sign;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        sign = s[0] == '-' ? "-" : "";
        s.erase(0, 1);
    }
    auto dot = s.find('.');
    std::string whole = s.substr(0, dot), part = dot == std::string::npos ? "" : s.substr(dot + 1);
    // The min always keeps the last digit, so "000" becomes "0" and not an empty string.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    if (whole.empty())
        whole = "0";
    while (part.size() > 2 && part.back() == '0')
        part.pop_back();
    while (part.size() < 2)
        part += '0';
    if (whole == "0" && part.find_first_not_of('0') == std::string::npos)
        sign.clear();
    return sign + whole + "." + part;
}

// "20260115" (format 102) or "2026-01-15"; a month (format 610, "202601") or a week names no
// day and gives nothing.
std::string iso_date(const std::string& s) {
    // A dashed value is cut to its first ten characters, which drops any time part. An undashed
    // value of any length other than eight returns empty, and einvoice_truth then leaves the field
    // out.
    if (s.find('-') != std::string::npos)
        return s.substr(0, 10);
    return s.size() == 8 ? s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) : "";
}

// Removes spaces, so an id or IBAN printed in groups compares equal to the ungrouped form.
std::string no_blanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// Wraps one XPath context over a parsed document, with the syntax's prefixes registered once in
// the constructor. The document must outlive the Query, and the node pointers it hands out still
// belong to the document.
class Query {
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx_;

    // The context node is overwritten on each call, so a relative path reads from at, while an
    // absolute path ignores it. The result object is freed on return, so read must copy what it
    // needs. A null result, such as from an expression that does not compile, throws with the
    // expression in the message.
    template <class F> auto evaluate(const std::string& expression, xmlNode* at, F read) {
        ctx_->node = at;
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> o(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()),
                                   ctx_.get()),
            &xmlXPathFreeObject);
        if (!o)
            throw std::runtime_error("bad XPath " + expression);
        return read(o.get());
    }

public:
    Query(xmlDoc* doc, const Syntax& syntax) : ctx_(xmlXPathNewContext(doc), &xmlXPathFreeContext) {
        for (const auto& [prefix, uri] : syntax.prefixes)
            xmlXPathRegisterNs(ctx_.get(), reinterpret_cast<const xmlChar*>(prefix.c_str()),
                               reinterpret_cast<const xmlChar*>(uri.c_str()));
    }
    // normalize-space trims and collapses whitespace and turns an empty node set into an empty
    // string, which is what lets a caller move on to the next path.
    std::string string(const std::string& path, xmlNode* at = nullptr) {
        return evaluate("normalize-space(" + path + ")", at, [](xmlXPathObject* o) {
            return std::string(reinterpret_cast<const char*>(o->stringval));
        });
    }
    // XPath returns the count as a double, and it is truncated to int.
    int count(const std::string& path) {
        return evaluate("count(" + path + ")", nullptr,
                        [](xmlXPathObject* o) { return static_cast<int>(o->floatval); });
    }
    // A result with no node set gives an empty vector.
    std::vector<xmlNode*> nodes(const std::string& path) {
        return evaluate(path, nullptr, [](xmlXPathObject* o) {
            std::vector<xmlNode*> out;
            for (int i = 0; o->nodesetval && i < o->nodesetval->nodeNr; ++i)
                out.push_back(o->nodesetval->nodeTab[i]);
            return out;
        });
    }
};

} // namespace

// Every key that a Syntax's paths read, plus DocumentKind, which einvoice_truth sets on its own
// for every document.
const std::vector<FieldKey>& einvoice_header_keys() {
    static const std::vector<FieldKey> keys{
        K::InvoiceNumber, K::DocumentKind, K::InvoiceDate, K::ServiceDate, K::PaymentDueDate,
        K::Currency,      K::NetAmount,    K::VatAmount,   K::TotalAmount, K::SupplierName,
        K::SupplierVatId, K::BuyerName,    K::BuyerVatId,  K::Iban,        K::PaymentReference};
    return keys;
}

std::optional<EinvoiceTruth> einvoice_truth(const std::string& xml) {
    // XML_PARSE_NONET stops the parser from fetching over the network, and the other two flags
    // silence libxml2's error and warning output. Input that does not parse leaves doc null and
    // returns nullopt at the next check.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // A root with no namespace cannot match any syntax.
    if (!root || !root->ns)
        return std::nullopt;
    const auto syntax = syntax_of(reinterpret_cast<const char*>(root->name),
                                  reinterpret_cast<const char*>(root->ns->href));
    if (!syntax)
        return std::nullopt;
    Query q(doc.get(), *syntax);
    EinvoiceTruth out;
    // Paths are tried in order until one gives non-blank text. A field that none of them fills is
    // left out instead of being stored empty.
    for (const auto& [key, paths] : syntax->paths) {
        std::string v;
        for (auto path = paths.begin(); v.empty() && path != paths.end(); ++path)
            v = q.string(*path);
        if (v.empty())
            continue;
        // Dates become ISO, numbers go through decimal, and VAT ids and IBANs lose their spaces;
        // other strings stay as normalize-space left them.
        switch (extraction::field_info(key).type) {
        case extraction::DataType::Date:
            v = iso_date(v);
            break;
        case extraction::DataType::Number:
            v = decimal(v);
            break;
        case extraction::DataType::VatId:
            v = no_blanks(v);
            break;
        case extraction::DataType::String:
            if (key == K::Iban)
                v = no_blanks(v);
            break;
        }
        // Normalizing can empty a value, as with a month-only date, and such a field is left out
        // too.
        if (!v.empty())
            out.truth.fields[key] = v;
    }
    // A credit note is recognized by a UBL CreditNote root or by one of these type codes. Any
    // other document, including one with no type code, is an INVOICE.
    const std::string code = q.string(syntax->type_code);
    const bool credit = std::string(reinterpret_cast<const char*>(root->name)) == "CreditNote" ||
                        code == "381" || code == "261" || code == "262" || code == "396" ||
                        code == "532";
    out.truth.fields[K::DocumentKind] = credit ? "CREDIT_NOTE" : "INVOICE";
    // Each tax row becomes a rate, a base and a VAT amount, all normalized by decimal. A row with
    // no rate counts as 0.00, and a missing base or VAT also reads as 0.00 because decimal turns
    // an empty string into that.
    for (auto* row : q.nodes(syntax->rows)) {
        const auto rate = q.string(syntax->row_rate, row);
        out.truth.vat_rows.push_back({decimal(rate.empty() ? "0" : rate),
                                      decimal(q.string(syntax->row_base, row)),
                                      decimal(q.string(syntax->row_vat, row)),
                                      {}});
    }
    // Lines that only carry a note are no items.
    out.line_count = q.count(
        syntax->lines + "[.//*[local-name()='Name' or local-name()='BilledQuantity' or "
                        "local-name()='LineTotalAmount'"
                        " or local-name()='InvoicedQuantity' or local-name()='CreditedQuantity'"
                        " or local-name()='LineExtensionAmount']]");
    return out;
}

// Loads the PDF from memory and returns the bytes of the embedded file with that name, with all
// stream filters decoded by qpdf_dl_all. A PDF with no such attachment gives an empty string.
std::string attached_file(const std::string& bytes, const std::string& name) {
    QPDF pdf;
    // QPDF warnings about a damaged but readable file are not printed.
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("invoice.pdf", bytes.data(), bytes.size());
    QPDFEmbeddedFileDocumentHelper files(pdf);
    auto file = files.getEmbeddedFile(name);
    if (!file)
        return {};
    const auto data = file->getEmbeddedFileStream().getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// Extensions are compared after lowercasing and include the dot that extension() keeps, so the
// list must hold lowercase entries such as ".xml". The result is sorted so that the corpus comes
// out in the same order on every run, whatever order the directory is listed in.
std::vector<std::string> files_under(const std::string& folder,
                                     const std::vector<std::string>& extensions) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (entry.is_regular_file() &&
            std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
            out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The file is read in binary mode so its bytes arrive unchanged; a file that cannot be opened
// yields an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace korvel::corpus
