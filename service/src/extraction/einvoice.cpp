#include "einvoice.h"

#include "parse.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <vector>

namespace korvel::extraction {

namespace {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct ContextFree {
    void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
};
struct ObjectFree {
    void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
};

// Paths are written with plain element names; every step becomes *[local-name()='...'] so the
// documents' namespaces and prefixes do not matter.
std::string local(std::string_view path) {
    auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        const char c = path[i];
        if (c == '\'') { // a literal, copied as it is
            const auto end = path.find('\'', i + 1);
            out += path.substr(i, end - i + 1);
            i = end + 1;
        } else if (c == '@') { // an attribute keeps its plain name
            size_t j = i + 1;
            while (j < path.size() && name_char(path[j]))
                ++j;
            out += path.substr(i, j - i);
            i = j;
        } else if (name_char(c)) {
            size_t j = i;
            while (j < path.size() && name_char(path[j]))
                ++j;
            out += "*[local-name()='" + std::string(path.substr(i, j - i)) + "']";
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

class Xml {
public:
    explicit Xml(std::string_view bytes) {
        // No network, no external entities, no DTD loading: the file is outside input.
        doc_.reset(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "invoice.xml",
                                 nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        if (doc_)
            ctx_.reset(xmlXPathNewContext(doc_.get()));
    }
    bool ok() const { return ctx_ != nullptr; }
    std::string root() const {
        auto* r = xmlDocGetRootElement(doc_.get());
        return r ? reinterpret_cast<const char*>(r->name) : "";
    }

    std::vector<xmlNode*> nodes(std::string_view path, xmlNode* at = nullptr) const {
        std::vector<xmlNode*> out;
        ctx_->node = at ? at : xmlDocGetRootElement(doc_.get());
        const auto xpath = local(path);
        std::unique_ptr<xmlXPathObject, ObjectFree> obj(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), ctx_.get()));
        if (!obj || !obj->nodesetval)
            return out;
        for (int i = 0; i < obj->nodesetval->nodeNr; ++i)
            out.push_back(obj->nodesetval->nodeTab[i]);
        return out;
    }

    std::optional<std::string> text(std::string_view path, xmlNode* at = nullptr) const {
        for (auto* n : nodes(path, at)) {
            std::unique_ptr<xmlChar, decltype(xmlFree)> content(xmlNodeGetContent(n), xmlFree);
            if (!content)
                continue;
            std::string s(reinterpret_cast<const char*>(content.get()));
            const auto b = s.find_first_not_of(" \t\r\n");
            if (b == std::string::npos)
                continue;
            const auto e = s.find_last_not_of(" \t\r\n");
            return s.substr(b, e - b + 1);
        }
        return std::nullopt;
    }

private:
    std::unique_ptr<xmlDoc, DocFree> doc_;
    std::unique_ptr<xmlXPathContext, ContextFree> ctx_;
};

FieldValue exact(std::string v) {
    return FieldValue{std::move(v), Box{}, 1.0};
}

void set(ExtractionResult& r, FieldKey key, const std::optional<std::string>& v) {
    if (v && !v->empty())
        r.field(key).values = {exact(*v)};
}

std::optional<std::string> amount(const std::optional<std::string>& v) {
    if (!v)
        return std::nullopt;
    auto a = parse_decimal(*v);
    return a ? std::optional(amount_text(*a)) : std::nullopt;
}

// 20260115 (format 102) or 2026-01-15, possibly with a time after it.
std::optional<std::string> date(const std::optional<std::string>& v) {
    if (!v)
        return std::nullopt;
    std::string s = *v;
    if (s.size() >= 8 && s.find('-') == std::string::npos)
        s = s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
    return parse_date(s.substr(0, 10));
}

std::optional<std::string> vat_id(const std::optional<std::string>& v) {
    if (!v)
        return std::nullopt;
    auto id = find_vat_id(*v);
    return id ? id : v;
}

std::optional<std::string> compact(const std::optional<std::string>& v) {
    if (!v)
        return std::nullopt;
    std::string out;
    for (char c : *v)
        if (c != ' ')
            out += c;
    return out;
}

void add_row(ExtractionResult& r, const std::optional<std::string>& rate,
             const std::optional<std::string>& base, const std::optional<std::string>& vat) {
    auto p = amount(rate), b = amount(base), v = amount(vat);
    if (p && b && v)
        r.vat_rows.push_back(VatRow{*p, *b, *v, Box{}});
}

void add_line(ExtractionResult& r, std::optional<std::string> description,
              std::optional<std::string> quantity, std::optional<std::string> price,
              std::optional<std::string> total, std::optional<std::string> rate) {
    LineItem item;
    auto cell = [&](LineKey k, const std::optional<std::string>& v) {
        if (v)
            item.cells.push_back(LineItem::Cell{k, exact(*v)});
    };
    cell(LineKey::Description, description);
    cell(LineKey::Quantity, amount(quantity));
    cell(LineKey::UnitPrice, amount(price));
    cell(LineKey::Amount, amount(total));
    cell(LineKey::VatRate, amount(rate));
    if (!item.cells.empty())
        r.line_items.push_back(std::move(item));
}

void read_eslog(const Xml& x, ExtractionResult& r) {
    using K = FieldKey;
    set(r, K::InvoiceNumber, x.text("//S_BGM/C_C106/D_1004"));
    set(r, K::DocumentKind,
        x.text("//S_BGM/C_C002/D_1001") == "381" ? std::optional<std::string>("CREDIT_NOTE")
                                                 : std::optional<std::string>("INVOICE"));
    set(r, K::InvoiceDate, date(x.text("//S_DTM/C_C507[D_2005='137']/D_2380")));
    set(r, K::ServiceDate, date(x.text("//S_DTM/C_C507[D_2005='35']/D_2380")));
    set(r, K::PaymentDueDate, date(x.text("//S_DTM/C_C507[D_2005='13']/D_2380")));
    set(r, K::Currency, x.text("//S_CUX/C_C504/D_6345"));
    set(r, K::SupplierName, x.text("//G_SG2[S_NAD/D_3035='SE']/S_NAD/C_C080/D_3036"));
    set(r, K::SupplierVatId,
        vat_id(x.text("//G_SG2[S_NAD/D_3035='SE']/G_SG3/S_RFF/C_C506[D_1153='VA']/D_1154")));
    set(r, K::BuyerVatId,
        vat_id(x.text("//G_SG2[S_NAD/D_3035='BY']/G_SG3/S_RFF/C_C506[D_1153='VA']/D_1154")));
    set(r, K::Iban, compact(x.text("//G_SG2[S_NAD/D_3035='SE']/S_FII/C_C078/D_3194")));
    set(r, K::PaymentReference, x.text("//G_SG1/S_RFF/C_C506[D_1153='PQ']/D_1154"));
    set(r, K::PurposeCode, x.text("//S_FTX[D_4451='ALQ']/C_C108/D_4440"));
    if (auto po = x.text("//G_SG1/S_RFF/C_C506[D_1153='ON']/D_1154"))
        r.field(K::PurchasingOrder).values = {exact(*po)};
    if (auto dn = x.text("//G_SG1/S_RFF/C_C506[D_1153='AAK']/D_1154"))
        r.field(K::DeliveryNote).values = {exact(*dn)};
    set(r, K::NetAmount, amount(x.text("//G_SG50/S_MOA/C_C516[D_5025='389']/D_5004")));
    set(r, K::VatAmount, amount(x.text("//G_SG50/S_MOA/C_C516[D_5025='176']/D_5004")));
    auto total = x.text("//G_SG50/S_MOA/C_C516[D_5025='388']/D_5004");
    if (!total)
        total = x.text("//G_SG50/S_MOA/C_C516[D_5025='9']/D_5004");
    set(r, K::TotalAmount, amount(total));
    for (auto* row : x.nodes("//G_SG52"))
        add_row(r, x.text("S_TAX/C_C243/D_5278", row),
                x.text(".//S_MOA/C_C516[D_5025='125']/D_5004", row),
                x.text(".//S_MOA/C_C516[D_5025='124']/D_5004", row));
    for (auto* line : x.nodes("//G_SG26"))
        add_line(r, x.text("S_IMD/C_C273/D_7008", line), x.text("S_QTY/C_C186/D_6060", line),
                 x.text("S_PRI/C_C509[D_5125='AAA']/D_5118", line),
                 x.text(".//S_MOA/C_C516[D_5025='203']/D_5004", line),
                 x.text(".//S_TAX/C_C243/D_5278", line));
}

void read_cii(const Xml& x, ExtractionResult& r) {
    using K = FieldKey;
    set(r, K::InvoiceNumber, x.text("//ExchangedDocument/ID"));
    set(r, K::DocumentKind,
        x.text("//ExchangedDocument/TypeCode") == "381" ? std::optional<std::string>("CREDIT_NOTE")
                                                        : std::optional<std::string>("INVOICE"));
    set(r, K::InvoiceDate, date(x.text("//ExchangedDocument/IssueDateTime/DateTimeString")));
    set(r, K::ServiceDate, date(x.text("//ActualDeliverySupplyEvent/OccurrenceDateTime/*")));
    set(r, K::PaymentDueDate, date(x.text("//SpecifiedTradePaymentTerms/DueDateDateTime/*")));
    set(r, K::Currency, x.text("//ApplicableHeaderTradeSettlement/InvoiceCurrencyCode"));
    set(r, K::SupplierName, x.text("//SellerTradeParty/Name"));
    set(r, K::SupplierVatId,
        vat_id(x.text("//SellerTradeParty/SpecifiedTaxRegistration/ID[@schemeID='VA']")));
    set(r, K::BuyerVatId,
        vat_id(x.text("//BuyerTradeParty/SpecifiedTaxRegistration/ID[@schemeID='VA']")));
    set(r, K::Iban, compact(x.text("//PayeePartyCreditorFinancialAccount/IBANID")));
    set(r, K::PaymentReference, x.text("//ApplicableHeaderTradeSettlement/PaymentReference"));
    if (auto po = x.text("//BuyerOrderReferencedDocument/IssuerAssignedID"))
        r.field(K::PurchasingOrder).values = {exact(*po)};
    if (auto dn = x.text("//DespatchAdviceReferencedDocument/IssuerAssignedID"))
        r.field(K::DeliveryNote).values = {exact(*dn)};
    const std::string sum = "//SpecifiedTradeSettlementHeaderMonetarySummation/";
    set(r, K::NetAmount, amount(x.text(sum + "TaxBasisTotalAmount")));
    set(r, K::VatAmount, amount(x.text(sum + "TaxTotalAmount")));
    set(r, K::TotalAmount, amount(x.text(sum + "GrandTotalAmount")));
    for (auto* row : x.nodes("//ApplicableHeaderTradeSettlement/ApplicableTradeTax"))
        add_row(r, x.text("RateApplicablePercent", row), x.text("BasisAmount", row),
                x.text("CalculatedAmount", row));
    for (auto* line : x.nodes("//IncludedSupplyChainTradeLineItem"))
        add_line(r, x.text(".//SpecifiedTradeProduct/Name", line),
                 x.text(".//BilledQuantity", line),
                 x.text(".//NetPriceProductTradePrice/ChargeAmount", line),
                 x.text(".//LineTotalAmount", line), x.text(".//RateApplicablePercent", line));
}

void read_ubl(const Xml& x, ExtractionResult& r) {
    using K = FieldKey;
    const bool credit = x.root() == "CreditNote";
    set(r, K::InvoiceNumber, x.text("/*/ID"));
    set(r, K::DocumentKind,
        credit || x.text("/*/InvoiceTypeCode") == "381" ? std::optional<std::string>("CREDIT_NOTE")
                                                        : std::optional<std::string>("INVOICE"));
    set(r, K::InvoiceDate, date(x.text("/*/IssueDate")));
    set(r, K::ServiceDate, date(x.text("/*/Delivery/ActualDeliveryDate")));
    auto due = x.text("/*/DueDate");
    if (!due)
        due = x.text("/*/PaymentMeans/PaymentDueDate");
    set(r, K::PaymentDueDate, date(due));
    set(r, K::Currency, x.text("/*/DocumentCurrencyCode"));
    auto name = x.text("//AccountingSupplierParty/Party/PartyLegalEntity/RegistrationName");
    if (!name)
        name = x.text("//AccountingSupplierParty/Party/PartyName/Name");
    set(r, K::SupplierName, name);
    set(r, K::SupplierVatId,
        vat_id(x.text("//AccountingSupplierParty/Party/PartyTaxScheme/CompanyID")));
    set(r, K::BuyerVatId,
        vat_id(x.text("//AccountingCustomerParty/Party/PartyTaxScheme/CompanyID")));
    set(r, K::Iban, compact(x.text("//PaymentMeans/PayeeFinancialAccount/ID")));
    set(r, K::PaymentReference, x.text("//PaymentMeans/PaymentID"));
    if (auto po = x.text("/*/OrderReference/ID"))
        r.field(K::PurchasingOrder).values = {exact(*po)};
    if (auto dn = x.text("/*/DespatchDocumentReference/ID"))
        r.field(K::DeliveryNote).values = {exact(*dn)};
    set(r, K::NetAmount, amount(x.text("/*/LegalMonetaryTotal/TaxExclusiveAmount")));
    set(r, K::VatAmount, amount(x.text("/*/TaxTotal/TaxAmount")));
    set(r, K::TotalAmount, amount(x.text("/*/LegalMonetaryTotal/TaxInclusiveAmount")));
    for (auto* row : x.nodes("/*/TaxTotal/TaxSubtotal"))
        add_row(r, x.text("TaxCategory/Percent", row), x.text("TaxableAmount", row),
                x.text("TaxAmount", row));
    for (auto* line : x.nodes("/*/InvoiceLine | /*/CreditNoteLine"))
        add_line(r, x.text("Item/Name", line), x.text("InvoicedQuantity | CreditedQuantity", line),
                 x.text("Price/PriceAmount", line), x.text("LineExtensionAmount", line),
                 x.text("Item/ClassifiedTaxCategory/Percent", line));
}

} // namespace

std::optional<EinvoiceFormat> einvoice_format(std::string_view bytes) {
    const auto head = bytes.substr(0, 4096);
    if (head.find('<') == std::string_view::npos)
        return std::nullopt;
    if (head.find("urn:eslog:2.00") != std::string_view::npos ||
        head.find("M_INVOIC") != std::string_view::npos)
        return EinvoiceFormat::Eslog;
    if (head.find("CrossIndustryInvoice") != std::string_view::npos)
        return EinvoiceFormat::Cii;
    if (head.find("urn:oasis:names:specification:ubl:schema:xsd:Invoice-2") !=
            std::string_view::npos ||
        head.find("urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2") !=
            std::string_view::npos)
        return EinvoiceFormat::Ubl;
    return std::nullopt;
}

std::optional<ExtractionResult> read_einvoice(std::string_view bytes) {
    const auto format = einvoice_format(bytes);
    if (!format)
        return std::nullopt;
    Xml xml(bytes);
    if (!xml.ok())
        return std::nullopt;
    ExtractionResult r;
    r.fields = empty_fields();
    switch (*format) {
    case EinvoiceFormat::Eslog:
        read_eslog(xml, r);
        break;
    case EinvoiceFormat::Cii:
        read_cii(xml, r);
        break;
    case EinvoiceFormat::Ubl:
        read_ubl(xml, r);
        break;
    }
    if (!r.value(FieldKey::InvoiceNumber))
        return std::nullopt;
    return r;
}

} // namespace korvel::extraction
