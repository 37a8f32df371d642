// Pages as their text layer or OCR gives them.
#include "engine.h"
#include "layout.h"
#include "pdf_reader.h"
#include "sample.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace korvel {
namespace {

using namespace extraction;

// Cairo's write callback. It appends each chunk of PDF output to the std::string given as closure
// and reports success, so the whole document builds up in memory.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A text to draw at x, y in PDF points. Cairo's y grows downward from the top of the page, and the
// point is where the text's baseline starts.
struct Text {
    double x, y;
    std::string text;
    bool upward = false; // running up the page
};

// Draws every text in 10-point DejaVu Sans on one 595 by 842 point page and returns the PDF bytes.
// The surface is finished before it is destroyed, so the stream is complete by the time the string
// is returned.
std::string pdf_of(const std::vector<Text>& texts) {
    std::string pdf;
    auto* surface = cairo_pdf_surface_create_for_stream(append, &pdf, 595, 842);
    auto* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    for (const auto& t : texts) {
        // The save and restore around each text keep one text's rotation and position from
        // carrying over to the texts after it.
        cairo_save(cr);
        cairo_move_to(cr, t.x, t.y);
        if (t.upward)
            cairo_rotate(cr, -M_PI / 2);
        cairo_show_text(cr, t.text.c_str());
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

// A page with a line of a total and, when asked, an imprint running up the left margin across
// that line, as printers of sample invoices put one there.
std::string page_with_total(bool imprint) {
    // The amount shares the Brutto label's y of 330, so it belongs to that line. The imprint
    // starts at y 420 near the left edge and climbs from there.
    std::vector<Text> texts{{60, 300, "Rechnungssumme Netto"},
                            {60, 330, "Rechnungssumme Brutto"},
                            {60, 360, "Vielen Dank"},
                            {480, 330, "235,62"}};
    if (imprint)
        texts.push_back({30, 420, "Beispielrechnung Copyright 2014", true});
    return pdf_of(texts);
}

TEST(TextLayer, TextRunningUpTheMarginJoinsNoLine) {
    for (bool imprint : {false, true}) {
        const auto pdf = page_with_total(imprint);
        // The PDF is opened from memory with default Limits, and page 0 is read through the
        // reader's text_page before it is grouped into lines.
        auto reader = PdfReader::open(pdf, Limits{});
        ASSERT_TRUE(reader);
        const auto lines = build_lines((*reader.value)->text_page(0), 0);
        std::vector<std::vector<std::string>> texts;
        for (const auto& line : lines.lines) {
            texts.emplace_back();
            for (const auto& p : line.phrases)
                texts.back().push_back(p.text);
        }
        // The expected lines are the same with and without the imprint: its rotated words join
        // none of the three lines and make no line of their own.
        const std::vector<std::vector<std::string>> want{
            {"Rechnungssumme Netto"}, {"Rechnungssumme Brutto", "235,62"}, {"Vielen Dank"}};
        EXPECT_EQ(texts, want) << (imprint ? "with" : "without") << " an imprint";
    }
}

// A scan in a language the OCR settings do not name is read again with its own language's
// data once its words show which it is: the letters of "zapłaty" and "úhradě" then come out.
TEST(Ocr, AScanInAnotherLanguageIsReadWithItsOwnData) {
    // Each case pairs the texts to draw with the values expected from their scan. Dates come out
    // as year-month-day and amounts with a dot and two decimals, whatever form the page prints
    // them in.
    const struct {
        const char* name;
        std::vector<Text> texts;
        std::map<FieldKey, std::string> want;
    } cases[] = {
        {"Polish",
         {{60, 80, "Sprzedawca: Zielony Ogród Sp. z o.o."},
          {60, 110, "FAKTURA VAT nr FV/12/2024"},
          {60, 130, "Data wystawienia: 20.05.2024"},
          {60, 150, "Termin płatności: 03.06.2024"},
          {60, 200, "Nazwa towaru lub usługi"},
          {400, 200, "Wartość netto"},
          {60, 220, "Usługi ogrodnicze"},
          {400, 220, "2 000,00"},
          {300, 300, "Razem netto"},
          {460, 300, "2 000,00 zł"},
          {300, 320, "Kwota VAT"},
          {460, 320, "460,00 zł"},
          {300, 340, "Razem do zapłaty"},
          {460, 340, "2 460,00 zł"}},
         {{FieldKey::InvoiceNumber, "FV/12/2024"},
          {FieldKey::InvoiceDate, "2024-05-20"},
          {FieldKey::PaymentDueDate, "2024-06-03"},
          {FieldKey::TotalAmount, "2460.00"},
          {FieldKey::Currency, "PLN"}}},
        {"Czech",
         {{60, 80, "Dodavatel: Zelená zahrada s.r.o."},
          {60, 110, "Faktura - daňový doklad"},
          {60, 130, "Číslo faktury: 2024017"},
          {60, 150, "Datum vystavení: 03.04.2024"},
          {60, 170, "Datum splatnosti: 17.04.2024"},
          {300, 300, "Celkem bez DPH"},
          {460, 300, "1 000,00 Kč"},
          {300, 320, "DPH celkem"},
          {460, 320, "210,00 Kč"},
          {300, 340, "Celkem k úhradě"},
          {460, 340, "1 210,00 Kč"}},
         {{FieldKey::InvoiceNumber, "2024017"},
          {FieldKey::InvoiceDate, "2024-04-03"},
          {FieldKey::PaymentDueDate, "2024-04-17"},
          {FieldKey::TotalAmount, "1210.00"},
          {FieldKey::Currency, "CZK"}}},
    };
    for (const auto& c : cases) {
        // The drawn PDF goes through corpus::scan, so extract receives a scan under a .jpg name
        // rather than the PDF with its text layer.
        const auto scan = corpus::scan(pdf_of(c.texts), {300, 0.5, 4, 80});
        auto r = extract(scan, std::string(c.name) + ".jpg"); // the default "slv+eng"
        ASSERT_TRUE(r) << c.name;
        // value_or("") turns a missing field into an empty string, which fails against the
        // expected value. The message names both the case and the field.
        for (const auto& [key, want] : c.want)
            EXPECT_EQ(r.value->value(key).value_or(""), want)
                << c.name << ": " << field_info(key).name;
    }
}

} // namespace
} // namespace korvel
