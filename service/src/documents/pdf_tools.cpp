#include "documents/pdf_tools.h"

#include "documents/document_error.h"
#include "documents/file_type.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <set>

namespace korvel::documents {
namespace {

DocumentError unreadable(const std::string& message) {
    return DocumentError(DocumentError::Kind::Unreadable, message);
}

// qpdf repairs what it can of a damaged file and says so in warnings; a file it could only read
// by reconstructing its cross-reference table still counts as readable.
std::unique_ptr<QPDF> open_pdf(std::string_view pdf, const std::string& description) {
    auto document = std::make_unique<QPDF>();
    document->setSuppressWarnings(true);
    try {
        document->processMemoryFile(description.c_str(), pdf.data(), pdf.size());
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() == qpdf_e_password) {
            throw unreadable("The PDF is protected by a password.");
        }
        throw unreadable("The PDF is broken and cannot be read.");
    } catch (const std::exception&) {
        throw unreadable("The PDF is broken and cannot be read.");
    }
    return document;
}

} // namespace

namespace {

// Counts the leaves of the page tree and stops past the limit, so that a small file claiming
// many thousands of pages is refused without qpdf building all of them.
// A page listed twice counts twice, as every reader shows it twice; a node of the tree met again
// is a loop and counts once.
void count_pages(QPDFObjectHandle node, std::set<QPDFObjGen>& seen, int& pages, int depth = 0) {
    if (!node.isDictionary()) {
        return;
    }
    if (depth > 64) { // a real page tree is a few levels deep; a deeper one only eats the stack
        throw unreadable("The PDF is broken and cannot be read.");
    }
    auto kids = node.getKey("/Kids");
    if (!kids.isArray()) {
        ++pages;
    } else if (!node.isIndirect() || seen.insert(node.getObjGen()).second) {
        for (int i = 0, n = kids.getArrayNItems(); i < n && pages <= kMaxPages; ++i) {
            count_pages(kids.getArrayItem(i), seen, pages, depth + 1);
        }
    }
    if (pages > kMaxPages) {
        throw DocumentError(DocumentError::Kind::TooLarge,
                            "The PDF has more than " + std::to_string(kMaxPages) + " pages.");
    }
}

} // namespace

int pdf_page_count(std::string_view pdf) {
    auto document = open_pdf(pdf, "received document");
    int pages = 0;
    std::set<QPDFObjGen> seen;
    try {
        count_pages(document->getRoot().getKey("/Pages"), seen, pages);
    } catch (const DocumentError&) {
        throw;
    } catch (const std::exception&) {
        throw unreadable("The PDF is broken and cannot be read.");
    }
    if (pages == 0) {
        throw unreadable("The PDF has no pages.");
    }
    return pages;
}

namespace {

std::string written(QPDF& document) {
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.write();
    auto buffer = std::unique_ptr<Buffer>(writer.getBuffer());
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

} // namespace

std::string cut_pdf(std::string_view pdf, int first, int last) {
    auto source = open_pdf(pdf, "document");
    const auto pages = QPDFPageDocumentHelper(*source).getAllPages();
    if (first < 0 || last < first || last >= static_cast<int>(pages.size())) {
        throw unreadable("The document has no pages " + std::to_string(first + 1) + " to " +
                         std::to_string(last + 1) + ".");
    }
    QPDF part;
    part.emptyPDF();
    QPDFPageDocumentHelper target(part);
    for (int i = first; i <= last; ++i) {
        target.addPage(pages[i], false);
    }
    return written(part);
}

std::string merge_pdfs(const std::vector<std::string>& pdfs) {
    QPDF merged;
    merged.emptyPDF();
    QPDFPageDocumentHelper target(merged);
    // The sources must outlive the write: their objects are copied only then.
    std::vector<std::unique_ptr<QPDF>> sources;
    for (std::size_t i = 0; i < pdfs.size(); ++i) {
        sources.push_back(open_pdf(pdfs[i], "document " + std::to_string(i + 1)));
        for (auto& page : QPDFPageDocumentHelper(*sources.back()).getAllPages()) {
            target.addPage(page, false);
        }
    }
    return written(merged);
}

} // namespace korvel::documents
