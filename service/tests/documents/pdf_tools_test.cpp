/*
 * Tests merge_pdfs and pdf_page_count on fixture PDFs built in memory. page_texts reads a merged
 * result back through poppler as one trimmed string per page, so the order of pages can be
 * compared as plain text.
 */
#include "documents/document_error.h"
#include "documents/pdf_tools.h"
#include "fixtures.h"

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>

using korvel::documents::DocumentError;
using korvel::documents::merge_pdfs;
using korvel::documents::pdf_page_count;
namespace fixtures = korvel::testing;

namespace {

std::vector<std::string> page_texts(const std::string& pdf) {
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    std::vector<std::string> texts;
    // The loop also tests document, so bytes that poppler cannot load give an empty vector instead
    // of a crash.
    for (int i = 0; document && i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        const auto utf8 = page->text().to_utf8();
        std::string text(utf8.begin(), utf8.end());
        // Trailing whitespace is trimmed so that each page compares equal to the single word drawn
        // on it.
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
            text.pop_back();
        }
        texts.push_back(text);
    }
    return texts;
}

} // namespace

TEST(PdfTools, MergeKeepsEveryPageInOrder) {
    const std::string first = fixtures::text_pdf({"first-1", "first-2"});
    // The second part has a different page size, so the merge is checked across parts whose pages
    // differ in size.
    const std::string second = fixtures::text_pdf({"second-1"}, 300, 400);
    const std::string third = fixtures::text_pdf({"third-1", "third-2"});
    const std::string merged = merge_pdfs({first, second, third});
    EXPECT_EQ(pdf_page_count(merged), 5);
    EXPECT_EQ(page_texts(merged),
              (std::vector<std::string>{"first-1", "first-2", "second-1", "third-1", "third-2"}));
}

TEST(PdfTools, MergeRefusesAnUnreadablePart) {
    const std::string good = fixtures::text_pdf({"good"});
    // A password-protected copy and a file that is only a header each make the whole merge throw,
    // rather than being skipped.
    EXPECT_THROW(merge_pdfs({good, fixtures::password_pdf(good)}), DocumentError);
    EXPECT_THROW(merge_pdfs({good, "%PDF-1.4 nothing"}), DocumentError);
}
