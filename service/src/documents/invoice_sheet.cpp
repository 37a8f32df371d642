/*
 * Draws an invoice summary as an A4 PDF with cairo: a title, label and value rows, an item table
 * that repeats its heading on each new page, and right-aligned totals. SheetWriter keeps the text
 * baseline in y_ and starts a new page whenever the next lines would cross the bottom margin.
 * invoice_sheet_pdf calls the sections in that order, and finish() must come last because it
 * releases the context. Every text is fitted to its column by dropping whole UTF-8 characters and
 * adding an ellipsis.
 */
#include "documents/invoice_sheet.h"

#include "documents/cairo_output.h"
#include "documents/document_error.h"

#include <cairo-pdf.h>

#include <algorithm>

namespace korvel::documents {
namespace {

constexpr double kPageWidth = 595.28, kPageHeight = 841.89; // A4 in points
// y_ is the baseline in points from the top of the page, and each line moves it down by kLine.
constexpr double kMargin = 48, kLine = 15;
// More characters than the widest column holds at the smallest font.
constexpr std::size_t kMaxDrawnCharacters = 256;

// The first kMaxDrawnCharacters characters of `text`, cut between whole UTF-8 characters.
std::string bounded(std::string text) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Continuation bytes of the form 10xxxxxx do not start a character, so a multi-byte
        // character is counted once, and the cut lands just before the lead byte of character 257.
        const bool starts_character = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        if (starts_character && ++characters > kMaxDrawnCharacters) {
            text.resize(at);
            break;
        }
    }
    return text;
}

class SheetWriter {
public:
    // The stream appends to the caller's string, which must outlive the writer.
    explicit SheetWriter(std::string& pdf)
        : surface_(
              cairo_pdf_surface_create_for_stream(append_to_string, &pdf, kPageWidth, kPageHeight)),
          cr_(cairo_create(surface_.get())) {}

    void title(const std::string& text) {
        font(16, true);
        text_at(kMargin, text, kPageWidth - 2 * kMargin);
        y_ += 2 * kLine;
    }

    void details(const std::vector<std::pair<std::string, std::string>>& rows) {
        const double label_width = 200;
        for (const auto& [label, value] : rows) {
            // Checked before each row, so a label and its value always share a page.
            room_for(1);
            font(9, false);
            text_at(kMargin, label, label_width - 8);
            font(10, true);
            text_at(kMargin + label_width, value, kPageWidth - 2 * kMargin - label_width);
            y_ += kLine;
        }
        y_ += kLine;
    }

    void items(const std::vector<std::string>& columns,
               const std::vector<std::vector<std::string>>& rows) {
        // An empty table draws no heading at all.
        if (columns.empty() || rows.empty())
            return;
        // The first column (the description) takes what the numbers leave.
        const double usable = kPageWidth - 2 * kMargin;
        const double number_width = 70;
        // Example: four columns leave 499.28 - 210 = 289.28 points for the description; however
        // many columns there are, it keeps at least 120.
        const double first_width =
            std::max(usable - number_width * static_cast<double>(columns.size() - 1), 120.0);
        auto column_x = [&](size_t i) {
            return i == 0 ? kMargin : kMargin + first_width + number_width * (i - 1);
        };
        // The 8 points taken off each width leave a gap between columns.
        auto width_of = [&](size_t i) { return i == 0 ? first_width - 8 : number_width - 8; };
        auto heading = [&] {
            font(9, true);
            for (size_t i = 0; i < columns.size(); ++i)
                text_at(column_x(i), columns[i], width_of(i), i > 0);
            // The rule sits 4 points below the heading's baseline, and the first row's baseline
            // falls one full line below the heading's.
            y_ += 4;
            rule();
            y_ += kLine - 4;
        };
        // Two lines, so that a heading never ends a page without a row under it.
        room_for(2);
        heading();
        for (const auto& row : rows) {
            // A page break inside the table repeats the heading at the top of the new page.
            if (!fits(1)) {
                next_page();
                heading();
            }
            font(9, false);
            // A row shorter than the columns leaves the missing cells blank, and extra cells are
            // not drawn.
            for (size_t i = 0; i < columns.size() && i < row.size(); ++i)
                text_at(column_x(i), row[i], width_of(i), i > 0);
            y_ += kLine;
        }
        y_ += kLine;
    }

    void totals(const std::vector<std::pair<std::string, std::string>>& rows) {
        // All totals move to a new page together when they do not fit on the current one.
        room_for(static_cast<int>(rows.size()));
        const double right = kPageWidth - kMargin;
        for (const auto& [label, amount] : rows) {
            font(10, false);
            // Labels start 260 points left of the right margin; amounts fill the last 90 points
            // and are right-aligned.
            text_at(right - 260, label, 170);
            font(10, true);
            text_at(right - 90, amount, 90, true);
            y_ += kLine;
        }
    }

    void finish() {
        // Emits the last page. Destroying the context before finishing the surface flushes all
        // drawing, and the status then tells whether the PDF reached the string.
        cairo_show_page(cr_.get());
        cr_.reset();
        cairo_surface_finish(surface_.get());
        if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS)
            throw DocumentError(DocumentError::Kind::Unreadable,
                                "The invoice's page cannot be written.");
    }

private:
    void font(double size, bool bold) {
        cairo_select_font_face(cr_.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_.get(), size);
    }

    double width_of(const std::string& text) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr_.get(), text.c_str(), &extents);
        // x_advance is where the next text would start, so it serves as the width for fitting and
        // for right alignment.
        return extents.x_advance;
    }

    // Cuts whole UTF-8 characters off the end until the text and its ellipsis fit. The text is
    // first cut to what the widest column could ever show, so that a value of a megabyte costs
    // no more to measure than a long line does.
    std::string fitted(std::string text, double width) {
        text = bounded(std::move(text));
        if (width_of(text) <= width)
            return text;
        const std::string ellipsis = "\u2026";
        // Each pass removes one whole character: an ASCII byte alone, or the trailing continuation
        // bytes followed by their lead byte, so "aé" loses both bytes of é.
        while (!text.empty() && width_of(text + ellipsis) > width) {
            do
                text.pop_back();
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80);
            if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
                text.pop_back();
        }
        return text + ellipsis;
    }

    void text_at(double x, const std::string& text, double width, bool right_aligned = false) {
        const std::string shown = fitted(text, width);
        // A right-aligned text ends at x + width, whatever width remains after fitting.
        const double start = right_aligned ? x + width - width_of(shown) : x;
        cairo_move_to(cr_.get(), start, y_);
        cairo_show_text(cr_.get(), shown.c_str());
    }

    void rule() {
        cairo_set_line_width(cr_.get(), 0.5);
        cairo_move_to(cr_.get(), kMargin, y_);
        cairo_line_to(cr_.get(), kPageWidth - kMargin, y_);
        cairo_stroke(cr_.get());
    }

    // Example: the bottom limit is 841.89 - 48 = 793.89, so at y_ 780 another line (795) does not
    // fit.
    bool fits(int lines) const { return y_ + lines * kLine <= kPageHeight - kMargin; }

    void room_for(int lines) {
        if (!fits(lines))
            next_page();
    }

    void next_page() {
        cairo_show_page(cr_.get());
        // A new page starts one line below the top margin, at 63 points, the same as the first
        // page.
        y_ = kMargin + kLine;
    }

    SurfacePtr surface_;
    ContextPtr cr_;
    double y_ = kMargin + kLine;
};

} // namespace

std::string invoice_sheet_pdf(const InvoiceSheet& sheet) {
    std::string pdf;
    SheetWriter writer(pdf);
    writer.title(sheet.title);
    writer.details(sheet.details);
    writer.items(sheet.item_columns, sheet.items);
    writer.totals(sheet.totals);
    writer.finish();
    return pdf;
}

} // namespace korvel::documents
