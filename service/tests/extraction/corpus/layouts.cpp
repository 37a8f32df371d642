/*
 * Renders invoices into an A4 PDF held in memory with cairo, in the layout, wording and number and
 * date forms that a Style selects. Canvas wraps a cairo PDF surface whose bytes stream into a
 * string. Drawer draws from top to bottom, and each section takes the y where it starts and
 * returns the y below it: header, meta block, items table, VAT summary, discount and totals,
 * payment lines, then the footer. The footer is drawn before every page break. draw_pdf draws each
 * document twice: first on a throwaway canvas to learn its page count, then for real so that "page
 * n of N" can be printed.
 */
#include "layouts.h"

#include "layout_labels.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace korvel::corpus {

namespace {

// PDF points: 595 by 842 is A4, and the content runs between x 50 and 545.
constexpr double kWidth = 595, kHeight = 842, kLeft = 50, kRight = 545;

// Puts sep before each digit whose distance from the end is a multiple of three. For 1234567 with
// '.', the digits at i 1 and 4 are 6 and 3 from the end, which gives "1.234.567". It expects a
// non-negative value, which format_money ensures by passing llabs.
std::string group(long long whole, char sep) {
    std::string digits = std::to_string(whole), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out;
}

// e2 is a rate in hundredths of a percent. 2200 prints as "22 %". For 950, 950 / 100 is 9 and 950
// % 100 / 10 is 5, giving "9,5 %" with a decimal comma. Only the first decimal digit is kept.
std::string rate_text(long long e2, const Style& s) {
    char buf[16];
    if (e2 % 100 == 0)
        std::snprintf(buf, sizeof buf, "%lld %%", e2 / 100);
    else
        std::snprintf(buf, sizeof buf, "%lld%c%lld %%", e2 / 100, s.decimal_comma ? ',' : '.',
                      e2 % 100 / 10);
    return buf;
}

// e2 is in hundredths: 300 prints as "3" and 150 as "1,50" or "1.50". The fraction is always two
// digits.
std::string quantity_text(long long e2, const Style& s) {
    if (e2 % 100 == 0)
        return std::to_string(e2 / 100);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%lld%c%02lld", e2 / 100, s.decimal_comma ? ',' : '.', e2 % 100);
    return buf;
}

class Canvas {
public:
    Canvas() {
        // The surface hands every PDF byte it emits to write, which appends them to out_.
        surface_ = cairo_pdf_surface_create_for_stream(write, &out_, kWidth, kHeight);
        cr_ = cairo_create(surface_);
    }
    ~Canvas() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    // cairo writes the complete document only when the surface is finished, so out_ is whole only
    // after this call.
    std::string finish() {
        cairo_surface_finish(surface_);
        return out_;
    }
    void new_page() { cairo_show_page(cr_); }

    enum Align { L, R, C };
    const char* font = "DejaVu Sans";
    // Returns the advance width of the text. With R the text ends at x, and with C it is centred
    // on x. Font and size are set on every call, so calls do not depend on each other's state.
    double text(double x, double y, const std::string& t, double size = 9, bool bold = false,
                Align a = L) {
        cairo_select_font_face(cr_, font, CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
        cairo_text_extents_t e;
        cairo_text_extents(cr_, t.c_str(), &e);
        const double left = a == L ? x : a == R ? x - e.x_advance : x - e.x_advance / 2;
        cairo_move_to(cr_, left, y);
        cairo_set_source_rgb(cr_, 0.05, 0.05, 0.1);
        cairo_show_text(cr_, t.c_str());
        return e.x_advance;
    }
    void line(double x0, double y0, double x1, double y1, double width = 0.6) {
        cairo_set_line_width(cr_, width);
        cairo_set_source_rgb(cr_, 0.3, 0.3, 0.35);
        cairo_move_to(cr_, x0, y0);
        cairo_line_to(cr_, x1, y1);
        cairo_stroke(cr_);
    }
    // A filled rectangle gets the pale band colour and no outline; an unfilled one gets only an
    // outline.
    void rect(double x, double y, double w, double h, bool fill = false) {
        cairo_rectangle(cr_, x, y, w, h);
        if (fill) {
            cairo_set_source_rgb(cr_, 0.92, 0.93, 0.96);
            cairo_fill(cr_);
        } else {
            cairo_set_line_width(cr_, 0.6);
            cairo_set_source_rgb(cr_, 0.3, 0.3, 0.35);
            cairo_stroke(cr_);
        }
    }

private:
    // This is the cairo write callback; closure is the out_ string passed in the constructor.
    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    }
    std::string out_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Holds references to the invoice, style, labels and canvas, so all of them must outlive it. pages
// is the page count to print, and page counts the page being drawn.
struct Drawer {
    const Invoice& inv;
    const Style& s;
    const Labels& lb;
    Canvas& c;
    int page = 1, pages = 1;

    Drawer(const Invoice& i, const Style& st, Canvas& canvas, int known_pages)
        : inv(i), s(st), lb(labels(st)), c(canvas), pages(known_pages) {
        // The canvas's font family comes from the style, so every document in a batch can use its
        // own font.
        c.font = st.font;
    }

    std::string m(long long cents) { return format_money(cents, s); }
    // offset is in days from the invoice date; 0 gives the invoice date itself.
    std::string d(int offset) { return format_date(inv.iso(offset), s); }
    std::string title() { return inv.credit_note ? lb.credit_title : lb.title; }
    std::string number_label() { return inv.credit_note ? lb.credit_number : lb.number; }
    // Groups the IBAN in fours, so "SI56123456789012345" becomes "SI56 1234 5678 9012 345".
    std::string iban_text() {
        std::string out;
        for (size_t i = 0; i < inv.iban.size(); ++i) {
            if (i > 0 && i % 4 == 0)
                out += ' ';
            out += inv.iban[i];
        }
        return out;
    }

    // A brand: the first word of the supplier's legal name, without its legal form.
    std::string brand() {
        // Keeps the text before the first space, upper-cased byte by byte: "Elektro Tehna d.o.o."
        // gives "ELEKTRO". A name with no space is kept whole.
        std::string out = inv.supplier_name.substr(0, inv.supplier_name.find(' '));
        for (auto& ch : out)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return out;
    }

    // When the brand stands at the top, the supplier block shows only the brand and address; the
    // legal name and VAT id then appear in the footer. A heading, when asked for, moves the block
    // 12 points down.
    void party(double x, double y, bool supplier, bool heading) {
        if (supplier && s.brand_at_top) {
            c.text(x, y + 8, brand(), 16, true);
            c.text(x, y + 25, inv.supplier_street + ", " + inv.supplier_city, 8);
            return;
        }
        if (heading) {
            c.text(x, y, std::string(supplier ? lb.supplier : lb.buyer) + ":", 8, true);
            y += 12;
        }
        c.text(x, y, supplier ? inv.supplier_name : inv.buyer_name, supplier ? 11 : 10, true);
        c.text(x, y + 13, supplier ? inv.supplier_street : inv.buyer_street);
        c.text(x, y + 25, supplier ? inv.supplier_city : inv.buyer_city);
        c.text(x, y + 37,
               std::string(lb.vat_id) + ": " + (supplier ? inv.supplier_vat : inv.buyer_vat));
    }

    // Returns the y below the header.
    double header() {
        // Each layout places its blocks at fixed positions and returns the y at which the meta
        // block may start.
        switch (s.header) {
        case Header::Letterhead:
            party(kLeft, 60, true, false);
            c.text(kRight, 70, title(), 20, true, Canvas::R);
            party(kLeft, 150, false, true);
            return 230;
        case Header::TwoColumns:
            c.text(kWidth / 2, 60, title(), 20, true, Canvas::C);
            party(kLeft, 100, true, true);
            party(330, 100, false, true);
            return 190;
        case Header::SupplierRight:
            party(350, 55, true, false);
            c.text(kLeft, 70, title(), 22, true);
            party(kLeft, 130, false, true);
            return 215;
        }
        // Reached only for a Header value outside the three cases.
        return 200;
    }

    // The number pair comes first; the layouts that bold a value bold only the first one. The
    // purchase order and delivery note appear only when they are non-empty.
    std::vector<std::pair<std::string, std::string>> meta_pairs() {
        std::vector<std::pair<std::string, std::string>> out{
            {number_label(), s.number_prefix + inv.number}, {lb.date, d(0)}};
        // This uses the same test that callers can use to know whether the service date is
        // printed.
        if (shows_service_date(s))
            out.emplace_back(lb.service, d(inv.service_offset));
        out.emplace_back(lb.due, d(inv.due_offset));
        if (!inv.purchase_order.empty())
            out.emplace_back(lb.po, inv.purchase_order);
        if (!inv.delivery_note.empty())
            out.emplace_back(lb.dn, inv.delivery_note);
        return out;
    }

    double meta(double y) {
        const auto pairs = meta_pairs();
        // For TwoColumns the meta block sits under both parties at the left margin. Otherwise it
        // sits at x 330 and 80 points higher, beside the buyer block.
        const double x = s.header == Header::TwoColumns ? kLeft : 330;
        const double top = s.header == Header::TwoColumns ? y : y - 80;
        switch (s.meta) {
        case Meta::Columns:
            for (size_t i = 0; i < pairs.size(); ++i) {
                c.text(x, top + i * 13, pairs[i].first + ":", 9);
                c.text(x + 135, top + i * 13, pairs[i].second, 9, i == 0);
            }
            // Returns the lower of the header's end and the block's end plus 15. With four pairs
            // and top = y − 80, the block ends at y − 13, so y is returned; with six pairs it ends
            // at y + 13.
            return std::max(y, top + pairs.size() * 13 + 15);
        case Meta::Inline:
            for (size_t i = 0; i < pairs.size(); ++i)
                c.text(x, top + i * 13, pairs[i].first + ": " + pairs[i].second, 9, i == 0);
            return std::max(y, top + pairs.size() * 13 + 15);
        case Meta::Above: {
            // Three boxes to a row, labels small on top, values below.
            const double w = (kRight - kLeft) / 3;
            // Boxes never start above top + 90, which is y + 10 beside the buyer block, so they
            // stay clear of it.
            double row = std::max(y, top + 90.0);
            for (size_t i = 0; i < pairs.size(); ++i) {
                if (i > 0 && i % 3 == 0)
                    row += 34;
                const double x = kLeft + (i % 3) * w;
                c.rect(x, row, w, 30);
                c.text(x + 4, row + 10, pairs[i].first, 7);
                c.text(x + 4, row + 24, pairs[i].second, 9, true);
            }
            // 30 points of box and 18 of spacing below the last row.
            return row + 48;
        }
        case Meta::Table: {
            // Labels in a table's header band, their values in the row under it, three a row.
            const double w = (kRight - kLeft) / 3;
            double row = std::max(y, top + 90.0);
            for (size_t i = 0; i < pairs.size(); i += 3) {
                // A filled band behind each group of up to three labels; the values sit 16 points
                // below and a rule follows at 21.
                c.rect(kLeft, row - 10, kRight - kLeft, 14, true);
                for (size_t j = i; j < std::min(i + 3, pairs.size()); ++j) {
                    const double x = kLeft + 4 + (j % 3) * w;
                    c.text(x, row, pairs[j].first, 8, true);
                    c.text(x, row + 16, pairs[j].second, 9, j == 0);
                }
                c.line(kLeft, row + 21, kRight, row + 21, 0.3);
                row += 38;
            }
            return row + 10;
        }
        }
        return y;
    }

    // Column right edges of the items table.
    struct Cols {
        double desc = kLeft + 4, qty = 290, price = 370, rate = 450, amount = kRight - 4;
    } cols;

    // desc is a left edge; every other column is right-aligned on its x.
    void table_header(double y) {
        if (s.boxed_table)
            c.rect(kLeft, y - 11, kRight - kLeft, 16, true);
        c.text(cols.desc, y, lb.desc, 8, true);
        c.text(cols.qty, y, lb.qty, 8, true, Canvas::R);
        c.text(cols.price, y, lb.price, 8, true, Canvas::R);
        c.text(cols.rate, y, lb.rate, 8, true, Canvas::R);
        c.text(cols.amount, y, lb.amount, 8, true, Canvas::R);
        c.line(kLeft, y + 5, kRight, y + 5);
    }

    void footer() {
        // With a brand at the top, this footer is the only place the legal name and VAT id are
        // printed.
        if (s.footer && s.brand_at_top)
            // The legal name and its VAT id side by side at the foot, the address apart.
            c.text(kLeft, 800, inv.supplier_name + "  " + lb.vat_id + ": " + inv.supplier_vat, 7);
        else if (s.footer)
            c.text(kWidth / 2, 800,
                   inv.supplier_name + ", " + inv.supplier_street + ", " + inv.supplier_city +
                       ", " + lb.vat_id + ": " + inv.supplier_vat,
                   7, false, Canvas::C);
        // Only documents known to span more than one page get a page mark, so the counting pass,
        // which is given one page, draws none.
        if (pages > 1)
            c.text(kRight, 820,
                   std::string(lb.page) + " " + std::to_string(page) + " " + lb.of + " " +
                       std::to_string(pages),
                   7, false, Canvas::R);
    }

    // The footer must be drawn before cairo_show_page, because drawing afterwards lands on the
    // next page.
    void next_page() {
        footer();
        c.new_page();
        ++page;
    }

    double items(double y) {
        table_header(y);
        y += 18;
        const double row_h = 14;
        for (const auto& item : inv.items) {
            // The check runs before each row, so a page breaks only when another row is due. The
            // new page repeats the column header at y 70.
            if (y > 770) {
                next_page();
                y = 70;
                table_header(y);
                y += 18;
            }
            c.text(cols.desc, y, item.description);
            c.text(cols.qty, y, quantity_text(item.quantity_e2, s), 9, false, Canvas::R);
            // On a credit note the unit price is shown negated; the line amount comes from
            // line_cents.
            c.text(cols.price, y, m(inv.credit_note ? -item.price_cents : item.price_cents), 9,
                   false, Canvas::R);
            // rate_index must index into rates_e2.
            c.text(cols.rate, y, rate_text(inv.rates_e2[item.rate_index], s), 9, false, Canvas::R);
            c.text(cols.amount, y, m(inv.line_cents(item)), 9, false, Canvas::R);
            if (s.boxed_table)
                c.line(kLeft, y + 4, kRight, y + 4, 0.3);
            y += row_h;
        }
        if (s.boxed_table)
            c.rect(kLeft, 0, 0, 0);
        return y + 12;
    }

    // Prints one row for every rate in rates_e2, in its order, whether or not any item uses it.
    double vat_summary(double y) {
        const double x = 300;
        if (s.vat_table) {
            c.text(x, y, lb.rate_col, 8, true);
            c.text(x + 140, y, lb.base_col, 8, true, Canvas::R);
            c.text(kRight - 4, y, lb.vat_col, 8, true, Canvas::R);
            c.line(x, y + 4, kRight, y + 4);
            y += 16;
            for (size_t r = 0; r < inv.rates_e2.size(); ++r) {
                c.text(x, y, rate_text(inv.rates_e2[r], s));
                c.text(x + 140, y, m(inv.base_cents(static_cast<int>(r))), 9, false, Canvas::R);
                c.text(kRight - 4, y, m(inv.vat_cents(static_cast<int>(r))), 9, false, Canvas::R);
                y += 13;
            }
        } else {
            for (size_t r = 0; r < inv.rates_e2.size(); ++r) {
                // In the line form, each rate gets a base label and amount, then a VAT label at x
                // + 165 with the VAT amount at the right edge.
                c.text(x, y, std::string(lb.base_line) + " " + rate_text(inv.rates_e2[r], s));
                c.text(x + 150, y, m(inv.base_cents(static_cast<int>(r))), 9, false, Canvas::R);
                c.text(x + 165, y, lb.vat_line);
                c.text(kRight - 4, y, m(inv.vat_cents(static_cast<int>(r))), 9, false, Canvas::R);
                y += 13;
            }
        }
        return y + 10;
    }

    // The subtotal of the lines and the discount off it, above the net they leave.
    double discount(double y) {
        // Nothing is drawn when there is no discount, and y is returned unchanged.
        if (!inv.discount_cents)
            return y;
        const auto& dl = discount_labels(s);
        c.text(330, y, dl.subtotal, 9);
        c.text(kRight - 4, y, m(inv.subtotal_cents()), 9, false, Canvas::R);
        // The label always shows the rate 500, printed as "5 %" or "5 %", whatever the discount
        // amount is.
        c.text(330, y + 13, std::string(dl.discount) + " " + rate_text(500, s), 9);
        c.text(kRight - 4, y + 13, m(-inv.discount_cents), 9, false, Canvas::R);
        return y + 30;
    }

    double totals(double y) {
        // Only the total carries the currency code.
        const std::string cur = " " + inv.currency;
        y = discount(y);
        // Three boxes 120 points wide, ending at the right margin; the last one, the total, is
        // filled and bold.
        if (s.totals_above) {
            const double w = 120;
            const std::pair<std::string, std::string> boxes[] = {
                {lb.net, m(inv.net_cents())},
                {lb.vat, m(inv.vat_total_cents())},
                {lb.total, m(inv.total_cents()) + cur}};
            for (int i = 0; i < 3; ++i) {
                const double x = kRight - (3 - i) * w;
                c.rect(x, y, w, 32, i == 2);
                c.text(x + 5, y + 11, boxes[i].first, 7);
                c.text(x + w - 5, y + 26, boxes[i].second, 10, i == 2, Canvas::R);
            }
            return y + 50;
        }
        c.text(330, y, lb.net, 9);
        c.text(kRight - 4, y, m(inv.net_cents()), 9, false, Canvas::R);
        c.text(330, y + 13, lb.vat, 9);
        c.text(kRight - 4, y + 13, m(inv.vat_total_cents()), 9, false, Canvas::R);
        c.line(330, y + 18, kRight, y + 18);
        c.text(330, y + 31, lb.total, 10, true);
        c.text(kRight - 4, y + 31, m(inv.total_cents()) + cur, 10, true, Canvas::R);
        return y + 50;
    }

    void payment(double y) {
        c.text(kLeft, y, std::string(lb.iban) + ": " + iban_text());
        c.text(kLeft, y + 13, std::string(lb.reference) + ": " + inv.reference);
        // The purpose code line appears only when the invoice has one.
        if (!inv.purpose_code.empty())
            c.text(kLeft, y + 26, std::string(lb.purpose) + ": " + inv.purpose_code);
    }

    // Draws the invoice and answers how many pages it took.
    int draw() {
        double y = header();
        y = meta(y);
        y = items(y + 10);
        // When the items table ends below y 600, the summary and totals start at y 80 on a fresh
        // page.
        if (y > 600) {
            // The totals go on a page of their own when the table filled this one.
            next_page();
            y = 80;
        }
        y = vat_summary(y);
        y = totals(y);
        payment(y + 10);
        footer();
        // The page count includes the pages started by the table and the totals.
        return page;
    }
};

} // namespace

// The decimal and thousands separators swap together. For −123456 cents with a decimal comma, a
// trailing minus and Sign::After, frac is "56", group gives "1.234", and the result is "1.234,56-
// €".
std::string format_money(long long cents, const Style& s) {
    const char dec = s.decimal_comma ? ',' : '.', thou = s.decimal_comma ? '.' : ',';
    const long long v = std::llabs(cents);
    char frac[4];
    std::snprintf(frac, sizeof frac, "%02lld", v % 100);
    const std::string body = group(v / 100, thou) + dec + frac;
    const std::string sign = cents >= 0 ? body : s.trailing_minus ? body + "-" : "-" + body;
    switch (s.currency_sign) {
    case Style::Sign::Before:
        return "€ " + sign;
    case Style::Sign::After:
        return sign + " €";
    default:
        return sign;
    }
}

// Reads a "YYYY-MM-DD" string by fixed positions. Forms 4 and 5 index the month names with m − 1,
// so the month must be 1 to 12.
std::string format_date(const std::string& iso, const Style& s) {
    const int y = std::atoi(iso.substr(0, 4).c_str()), m = std::atoi(iso.substr(5, 2).c_str()),
              d = std::atoi(iso.substr(8, 2).c_str());
    char buf[48];
    switch (s.date_form) {
    case 1:
        std::snprintf(buf, sizeof buf, "%d. %d. %d", d, m, y);
        break;
    case 2:
        return iso;
    case 3:
        std::snprintf(buf, sizeof buf, "%02d/%02d/%d", d, m, y);
        break;
    case 4: {
        const Locale& locale = locale_of(s.language);
        // The locale's long-date pattern, so Croatian prints "15. siječnja 2026." with a closing
        // point.
        std::snprintf(buf, sizeof buf, locale.long_date, d, locale.months[m - 1], y);
        break;
    }
    case 5:
        // Form 5 always uses English month names, whatever the style's language.
        std::snprintf(buf, sizeof buf, "%s %d, %d", locale_of(Language::En).months[m - 1], d, y);
        break;
    default:
        std::snprintf(buf, sizeof buf, "%02d.%02d.%d", d, m, y);
    }
    return buf;
}

// Hides the service date for one combination only: English, variant 1, Columns meta. meta_pairs
// follows this answer.
bool shows_service_date(const Style& s) {
    return !(s.language == Language::En && s.variant == 1 && s.meta == Meta::Columns);
}

std::string draw_pdf(const std::vector<std::pair<Invoice, Style>>& documents) {
    // The first pass counts each document's pages for its "page n of N" marks.
    std::vector<int> pages;
    for (const auto& [inv, style] : documents) {
        Canvas scratch;
        pages.push_back(Drawer(inv, style, scratch, 1).draw());
    }
    Canvas canvas;
    for (size_t i = 0; i < documents.size(); ++i) {
        // Each Drawer starts on the current page, so every document after the first needs a fresh
        // page. Page numbers restart at 1 for each document.
        if (i > 0)
            canvas.new_page();
        Drawer(documents[i].first, documents[i].second, canvas, pages[i]).draw();
    }
    return canvas.finish();
}

std::string draw_pdf(const Invoice& invoice, const Style& style) {
    return draw_pdf({{invoice, style}});
}

} // namespace korvel::corpus
