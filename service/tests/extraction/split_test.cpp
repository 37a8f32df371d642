// Cutting a batch file where a new document begins.
#include "engine.h"
#include "pdf_tools.h"
#include "sample.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using namespace extraction;

TEST(BatchSplitting, EachInvoiceOfABatchBecomesItsOwnDocument) {
    // A one-page invoice, a multi-page one with "page n of N" marks, and two one-page
    // invoices without such marks: the cuts follow the marks and the invoice numbers.
    std::vector<corpus::Sample> samples{corpus::make_sample(9, 0), corpus::make_sample(9, 10),
                                        corpus::make_sample(9, 1), corpus::make_sample(9, 2)};
    std::vector<std::pair<corpus::Invoice, corpus::Style>> docs;
    std::vector<int> pages;
    for (const auto& s : samples) {
        docs.emplace_back(s.invoice, *s.style);
        auto one = extract(s.pdf, s.name);
        ASSERT_TRUE(one);
        pages.push_back(one.value->page_count);
    }
    ASSERT_GT(pages[1], 1);
    auto parts = extract_batch(corpus::draw_pdf(docs), "batch.pdf");
    ASSERT_TRUE(parts) << parts.failure->reason;
    ASSERT_EQ(parts.value->size(), samples.size());
    int first = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto& part = (*parts.value)[i];
        EXPECT_EQ(part.first_page, first) << i;
        EXPECT_EQ(part.page_count, pages[i]) << i;
        EXPECT_EQ(part.result.value(FieldKey::InvoiceNumber),
                  samples[i].truth.fields.at(FieldKey::InvoiceNumber));
        EXPECT_EQ(part.result.value(FieldKey::TotalAmount),
                  samples[i].truth.fields.at(FieldKey::TotalAmount));
        // Boxes count pages from the start of their own document.
        for (const auto& f : part.result.fields)
            for (const auto& v : f.values)
                EXPECT_LT(v.box.page, part.page_count);
        first += pages[i];
    }
}

TEST(BatchSplitting, AnElectronicInvoiceIsOneDocument) {
    const auto s = corpus::make_sample(9, 5);
    auto parts = extract_batch(corpus::eslog_xml(s.invoice), "invoice.xml");
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts.value->size(), 1u);
    EXPECT_EQ(parts.value->front().result.recognition_type, "eslog");
}

TEST(BatchSplitting, APdfCarryingAnElectronicInvoiceIsThatOneInvoice) {
    // Pages that would otherwise be cut in two, and the XML that says what they are.
    const auto a = corpus::make_sample(9, 1), b = corpus::make_sample(9, 2);
    const auto pdf = corpus::draw_pdf({{a.invoice, *a.style}, {b.invoice, *b.style}});
    const auto hybrid = corpus::attach(pdf, "invoice.xml", corpus::eslog_xml(a.invoice));
    auto parts = extract_batch(hybrid, "hybrid.pdf");
    ASSERT_TRUE(parts) << parts.failure->reason;
    ASSERT_EQ(parts.value->size(), 1u);
    const auto& part = parts.value->front();
    EXPECT_EQ(part.first_page, 0);
    EXPECT_EQ(part.page_count, 2);
    EXPECT_EQ(part.result.recognition_type, "eslog-pdf");
    EXPECT_EQ(part.result.value(FieldKey::InvoiceNumber),
              a.truth.fields.at(FieldKey::InvoiceNumber));

    // An attachment that cannot be read leaves the batch to be cut, and says so.
    auto cut = extract_batch(corpus::attach(pdf, "factur-x.xml", "<broken"), "batch.pdf");
    ASSERT_TRUE(cut) << cut.failure->reason;
    ASSERT_EQ(cut.value->size(), 2u);
    ASSERT_FALSE(cut.value->front().result.notes.empty());
    EXPECT_NE(cut.value->front().result.notes.front().find("factur-x.xml"), std::string::npos);
}

} // namespace
} // namespace korvel
