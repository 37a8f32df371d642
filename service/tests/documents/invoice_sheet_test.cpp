/*
 * Tests invoice_sheet_pdf, which lays out an InvoiceSheet as PDF pages; each page's text is read
 * back with poppler and searched. The tests check that the title and supplier land on the first
 * page and the total on the last, that long item lists continue on further pages repeating the
 * item headings, and that over-wide cell text is shortened with an ellipsis without splitting a
 * UTF-8 character.
 */
#include "documents/invoice_sheet.h"

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>
#include <string>
#include <vector>

using korvel::documents::invoice_sheet_pdf;
using korvel::documents::InvoiceSheet;

namespace {

// The text of each page as poppler reads it back.
std::vector<std::string> page_texts(const std::string& pdf) {
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    if (!document)
        throw std::runtime_error("poppler cannot read the sheet");
    std::vector<std::string> pages;
    for (int i = 0; i < document->pages(); ++i) {
        // to_utf8 returns a byte array, copied into a std::string so tests can search it with
        // find.
        const auto utf8 =
            std::unique_ptr<poppler::page>(document->create_page(i))->text().to_utf8();
        pages.emplace_back(utf8.begin(), utf8.end());
    }
    return pages;
}

InvoiceSheet sheet_with_items(int count, const std::string& description) {
    // Items start empty and get count rows, "description 1" up to "description count", each with
    // cells 1.00 and 10.00; labels use letters such as Č, so bad encoding would break the text
    // searches.
    InvoiceSheet sheet{"e-SLOG: 2024-17",
                       {{"Dobavitelj / Supplier", "Čistilni servis d.o.o."}},
                       {"Opis / Description", "Količina", "Znesek"},
                       {},
                       {{"Za plačilo / Total", "122.00 EUR"}}};
    for (int i = 1; i <= count; ++i)
        sheet.items.push_back({description + " " + std::to_string(i), "1.00", "10.00"});
    return sheet;
}

} // namespace

TEST(InvoiceSheet, EveryValueIsOnThePagesAndLongListsGoOn) {
    const struct {
        const char* name;
        int items;
        int pages;
    } cases[] = {{"no line items", 0, 1}, {"a few", 3, 1}, {"more than a page holds", 120, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pages = page_texts(invoice_sheet_pdf(sheet_with_items(c.items, "Storitev")));
        ASSERT_EQ(static_cast<int>(pages.size()), c.pages);
        EXPECT_NE(pages.front().find("2024-17"), std::string::npos);
        EXPECT_NE(pages.front().find("Čistilni servis d.o.o."), std::string::npos);
        EXPECT_NE(pages.back().find("122.00 EUR"), std::string::npos);
        std::string all;
        for (const auto& p : pages)
            all += p;
        for (int i = 1; i <= c.items; ++i)
            EXPECT_NE(all.find("Storitev " + std::to_string(i) + " "), std::string::npos) << all;
        // Each further page repeats the headings of the items.
        for (size_t p = 1; p < pages.size(); ++p)
            EXPECT_NE(pages[p].find("Količina"), std::string::npos) << p;
    }
}

TEST(InvoiceSheet, TextWiderThanItsColumnIsCutOnACharacterWithAnEllipsis) {
    std::string wide;
    // Sixty repeats of "Čš " make 180 characters, 300 bytes in UTF-8 since Č and š take two bytes
    // each.
    for (int i = 0; i < 60; ++i)
        wide += "Čš ";
    const auto pages = page_texts(invoice_sheet_pdf(sheet_with_items(1, wide)));
    ASSERT_EQ(pages.size(), 1u);
    // U+2026 marks where the text was cut.
    const auto cut = pages[0].find("\u2026");
    ASSERT_NE(cut, std::string::npos) << pages[0];
    // poppler would show a broken character as U+FFFD.
    EXPECT_EQ(pages[0].find("\uFFFD"), std::string::npos);
    // The full text must not appear, so the cut really happened.
    EXPECT_EQ(pages[0].find(wide), std::string::npos);
}
