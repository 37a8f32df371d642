/*
 * Builds a held-out test set from a folder of hybrid PDF invoices. Each PDF is opened with the
 * engine's PdfReader, and the last attachment whose bytes contain "CrossIndustryDocument" is taken
 * as its XML. qpdf then writes a copy of the PDF without embedded files. AnswerKey parses the XML
 * with libxml2 and answers namespace-qualified XPath queries, and printed_truth keeps only the
 * values whose letters and digits also occur in the stripped copy's text. The key therefore asks
 * only for what the page that extraction will see actually shows.
 */
#include "held_out.h"

#include "pdf_reader.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace korvel::corpus {

namespace {

using extraction::FieldKey;

// Reads the whole file as raw bytes; binary mode keeps a PDF's binary streams and line endings
// unchanged.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Letters and digits only, upper case: how a value and the page are compared for presence.
std::string bare(const std::string& text) {
    // Example: "DE 123 456-789" becomes "DE123456789", and a page's "1.190,00" and the XML's
    // "1190.00" both become "119000", so number formatting does not block a match.
    std::string out;
    for (unsigned char c : text)
        if (std::isalnum(c))
            out += static_cast<char>(std::toupper(c));
    return out;
}

// Deleters that let unique_ptr release each libxml2 object with its own free function.
struct XmlDoc {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct XPathContext {
    void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
};
struct XPathObject {
    void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
};

// The answer key of a ZUGFeRD 1.0 document: its header fields by XPath.
class AnswerKey {
public:
    // XML_PARSE_NONET keeps the parser off the network; on a parse failure doc_ and ctx_ stay
    // null, and every query answers an empty string.
    explicit AnswerKey(const std::string& xml)
        : doc_(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "invoice.xml", nullptr,
                             XML_PARSE_NONET)) {
        if (!doc_)
            return;
        ctx_.reset(xmlXPathNewContext(doc_.get()));
        // The rsm, ram and udt prefixes in the paths below resolve only through these
        // registrations; a query using an unregistered prefix evaluates to nothing and comes back
        // empty.
        xmlXPathRegisterNs(ctx_.get(), BAD_CAST "rsm",
                           BAD_CAST "urn:ferd:CrossIndustryDocument:invoice:1p0");
        xmlXPathRegisterNs(
            ctx_.get(), BAD_CAST "ram",
            BAD_CAST
            "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:12");
        xmlXPathRegisterNs(ctx_.get(), BAD_CAST "udt",
                           BAD_CAST "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:15");
    }

    // Wrapping the path in string() makes XPath return the text of the first matching node in
    // document order, or an empty string when nothing matches; surrounding spaces, tabs and line
    // breaks are then trimmed.
    std::string text(const std::string& path) const {
        if (!ctx_)
            return "";
        std::unique_ptr<xmlXPathObject, XPathObject> found(
            xmlXPathEvalExpression(BAD_CAST("string(" + path + ")").c_str(), ctx_.get()));
        if (!found || !found->stringval)
            return "";
        std::string out(reinterpret_cast<const char*>(found->stringval));
        // For an all-whitespace value, find_first_not_of gives npos, so this erase empties the
        // string; the next erase then starts at npos + 1, which wraps to 0, and leaves it empty.
        out.erase(0, out.find_first_not_of(" \t\r\n"));
        out.erase(out.find_last_not_of(" \t\r\n") + 1);
        return out;
    }

    // Expects eight digits, rewriting "20151008" as "2015-10-08"; a string of any other length
    // yields empty, and the date is then not asked for.
    std::string date(const std::string& path) const {
        const auto t = text(path + "/udt:DateTimeString");
        return t.size() == 8 ? t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) : "";
    }

    // Re-prints the number with two decimals, so "119.5" becomes "119.50", the same shape money()
    // writes for generated invoices.
    std::string amount(const std::string& path) const {
        const auto t = text(path);
        if (t.empty())
            return "";
        std::ostringstream out;
        out.setf(std::ios::fixed);
        out.precision(2);
        out << std::stod(t);
        return out.str();
    }

private:
    // doc_ is declared before ctx_, so the context, which refers to the document, is destroyed
    // first.
    std::unique_ptr<xmlDoc, XmlDoc> doc_;
    std::unique_ptr<xmlXPathContext, XPathContext> ctx_;
};

// The fields the XML states, kept where the page prints them: an answer key asks only for
// what a reader of the page can see.
Truth printed_truth(const AnswerKey& key, const std::string& page_text) {
    const std::string agreement = "//ram:ApplicableSupplyChainTradeAgreement";
    const std::string settlement = "//ram:ApplicableSupplyChainTradeSettlement";
    const std::string sums = settlement + "/ram:SpecifiedTradeSettlementMonetarySummation";
    const std::string seller = agreement + "/ram:SellerTradeParty";
    const std::string buyer = agreement + "/ram:BuyerTradeParty";
    // A field the XML leaves out comes back empty here and is skipped below.
    const std::pair<FieldKey, std::string> printed[] = {
        {FieldKey::InvoiceNumber, key.text("//rsm:HeaderExchangedDocument/ram:ID")},
        {FieldKey::SupplierName, key.text(seller + "/ram:Name")},
        {FieldKey::SupplierVatId,
         key.text(seller + "/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']")},
        {FieldKey::BuyerVatId,
         key.text(buyer + "/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']")},
        {FieldKey::NetAmount, key.amount(sums + "/ram:TaxBasisTotalAmount")},
        {FieldKey::VatAmount, key.amount(sums + "/ram:TaxTotalAmount")},
        {FieldKey::TotalAmount, key.amount(sums + "/ram:GrandTotalAmount")},
        {FieldKey::Iban,
         key.text(settlement + "/ram:SpecifiedTradeSettlementPaymentMeans/"
                               "ram:PayeePartyCreditorFinancialAccount/ram:IBANID")},
    };
    Truth truth;
    const auto page = bare(page_text);
    for (const auto& [field, value] : printed)
        if (!value.empty() && page.find(bare(value)) != std::string::npos)
            truth.fields[field] = field == FieldKey::Iban ? bare(value) : value;
    // A date in digits ("08.10.2015", "2015-10-08", "08/10/15"), or in words where the page
    // at least shows its year; a page that prints another date is not asked for the XML's.
    const auto date = key.date("//rsm:HeaderExchangedDocument/ram:IssueDateTime");
    if (!date.empty()) {
        // For "2015-10-08": y is "2015", m is "10" and d is "08", and the bare page is searched
        // for "08102015", "20151008" and "081015".
        const auto y = date.substr(0, 4), m = date.substr(5, 2), d = date.substr(8, 2);
        const bool in_digits = page.find(d + m + y) != std::string::npos ||
                               page.find(y + m + d) != std::string::npos ||
                               page.find(d + m + y.substr(2)) != std::string::npos;
        // The year is searched in the raw text after a space, and counts only if the day and month
        // digits "0810" appear nowhere on the bare page.
        const bool in_words =
            page_text.find(" " + y) != std::string::npos && page.find(d + m) == std::string::npos;
        if (in_digits || in_words)
            truth.fields[FieldKey::InvoiceDate] = date;
    }
    // The currency is printed as a code or a sign, and always asked for.
    if (const auto currency = key.text(settlement + "/ram:InvoiceCurrencyCode"); !currency.empty())
        truth.fields[FieldKey::Currency] = currency;
    return truth;
}

// Joins every word of every page, each followed by one space; a PDF the reader cannot open yields
// an empty string.
std::string page_text(const std::string& pdf) {
    auto reader = extraction::PdfReader::open(pdf, extraction::Limits{});
    std::string out;
    if (!reader)
        return out;
    for (int i = 0; i < (*reader.value)->page_count(); ++i)
        for (const auto& w : (*reader.value)->text_page(i).words)
            out += w.text + " ";
    return out;
}

} // namespace

// Removes each file of the embedded-files name tree, then the catalog's /AF entry, and writes the
// document back to a memory buffer.
std::string without_attachments(const std::string& bytes) {
    QPDF pdf;
    pdf.processMemoryFile("invoice.pdf", bytes.data(), bytes.size());
    QPDFEmbeddedFileDocumentHelper files(pdf);
    for (const auto& [name, spec] : files.getEmbeddedFiles())
        files.removeEmbeddedFile(name);
    // Files may also hang off the catalog's associated files.
    pdf.getRoot().removeKey("/AF");
    QPDFWriter w(pdf);
    w.setOutputMemory();
    w.write();
    auto buffer = w.getBufferSharedPointer();
    // The buffer's bytes are copied into the returned string while the shared pointer still holds
    // them.
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::vector<HeldOutInvoice> held_out_invoices(const std::string& folder) {
    // Only the folder's own entries whose extension is exactly ".pdf" are taken, without
    // subfolders; sorting keeps the order of invoices the same between runs.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".pdf")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<HeldOutInvoice> out;
    for (const auto& path : files) {
        const auto pdf = file_text(path);
        auto reader = extraction::PdfReader::open(pdf, extraction::Limits{});
        if (!reader)
            continue;
        std::string xml;
        // When several attachments match, the last one in the reader's order wins.
        for (const auto& a : (*reader.value)->attachments())
            if (a.data.find("CrossIndustryDocument") != std::string::npos)
                xml = a.data;
        // PDFs that fail to open or carry no such XML are skipped without notice.
        if (xml.empty())
            continue;
        auto stripped = without_attachments(pdf);
        // The truth is computed from the stripped copy's text, and that same copy is stored in the
        // result for extraction.
        auto truth = printed_truth(AnswerKey(xml), page_text(stripped));
        out.push_back(HeldOutInvoice{path.filename().string(), std::move(stripped), truth});
    }
    return out;
}

} // namespace korvel::corpus
