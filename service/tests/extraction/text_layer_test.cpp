// The words of a PDF's text layer as the lines are built from them.
#include "layout.h"
#include "pdf_reader.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace korvel {
namespace {

using namespace extraction;

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A page with a line of a total and, when asked, an imprint running up the left margin across
// that line, as printers of sample invoices put one there.
std::string page_with_total(bool imprint) {
    std::string pdf;
    auto* surface = cairo_pdf_surface_create_for_stream(append, &pdf, 595, 842);
    auto* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    for (const auto& [y, text] : std::vector<std::pair<double, const char*>>{
             {300, "Rechnungssumme Netto"}, {330, "Rechnungssumme Brutto"}, {360, "Vielen Dank"}}) {
        cairo_move_to(cr, 60, y);
        cairo_show_text(cr, text);
    }
    cairo_move_to(cr, 480, 330);
    cairo_show_text(cr, "235,62");
    if (imprint) {
        cairo_save(cr);
        cairo_move_to(cr, 30, 420);
        cairo_rotate(cr, -M_PI / 2);
        cairo_show_text(cr, "Beispielrechnung Copyright 2014");
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

TEST(TextLayer, TextRunningUpTheMarginJoinsNoLine) {
    for (bool imprint : {false, true}) {
        const auto pdf = page_with_total(imprint);
        auto reader = PdfReader::open(pdf, Limits{});
        ASSERT_TRUE(reader);
        const auto lines = build_lines((*reader.value)->text_page(0), 0);
        std::vector<std::vector<std::string>> texts;
        for (const auto& line : lines.lines) {
            texts.emplace_back();
            for (const auto& p : line.phrases)
                texts.back().push_back(p.text);
        }
        const std::vector<std::vector<std::string>> want{
            {"Rechnungssumme Netto"}, {"Rechnungssumme Brutto", "235,62"}, {"Vielen Dank"}};
        EXPECT_EQ(texts, want) << (imprint ? "with" : "without") << " an imprint";
    }
}

} // namespace
} // namespace korvel
