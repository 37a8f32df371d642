/*
 * Builds the corpus's synthetic invoice samples, writes an invoice as e-SLOG XML, and turns a
 * sample PDF into scanner-like output. sample_of picks a layout by cycling the index over a style
 * list and seeds its random draws from the seed and index only, so a given pair always draws the
 * same numbers. It then takes the answer key and draws the PDF. make_sample and
 * make_held_out_sample differ only in which list they pass. scan opens the PDF with PdfReader,
 * renders pages, passes each through degrade (scale, rotate, perspective, noise), and encodes the
 * result as JPEG, PNG or an image-only PDF built with cairo.
 */
#include "sample.h"

#include "pdf_reader.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace korvel::corpus {

namespace {

Sample sample_of(const std::vector<Style>& all, std::uint32_t seed, int index) {
    // The layout cycles with the index; with 18 styles, index 20 takes style 2. The list must not
    // be empty, or the modulo divides by zero.
    const Style& style = all[static_cast<size_t>(index) % all.size()];
    // Unsigned arithmetic wraps on overflow. For example, seed 13 and index 2 give 13 * 7919 + 2 =
    // 102949.
    std::mt19937 rng(seed * 7919u + static_cast<std::uint32_t>(index));
    // Between one and three VAT rates. These draws come before the item count, so reordering them
    // changes every sample.
    const int rates = 1 + std::uniform_int_distribution<int>(0, 2)(rng);
    // Long invoices take 35 to 70 items. Others take between the rate count and 8, so an ordinary
    // invoice never has fewer items than rates.
    const int items = style.long_invoice ? std::uniform_int_distribution<int>(35, 70)(rng)
                                         : std::uniform_int_distribution<int>(rates, 8)(rng);
    Sample s;
    s.invoice = random_invoice(rng, style.language, rates, items);
    // Credit notes never get a discount. Integer division truncates: a rate-0 base of 12345 cents
    // gives 617.
    if (style.discount && !s.invoice.credit_note)
        s.invoice.discount_cents = s.invoice.base_cents(0) / 20; // 5 %
    s.style = &style;
    // The answer key is taken after the discount is set, so it is built from the invoice as
    // finally drawn.
    s.truth = truth_of(s.invoice, shows_service_date(style), true);
    char name[64];
    // The index is zero-padded to three digits, as in "007-sl-iso-dates". Names longer than 63
    // characters are cut off by snprintf.
    std::snprintf(name, sizeof name, "%03d-%s", index, style.name.c_str());
    s.name = name;
    // The PDF is drawn last, from the finished invoice.
    s.pdf = draw_pdf(s.invoice, style);
    return s;
}

} // namespace

Sample make_sample(std::uint32_t seed, int index) {
    return sample_of(styles(), seed, index);
}

Sample make_held_out_sample(std::uint32_t seed, int index) {
    return sample_of(held_out_styles(), seed, index);
}

namespace {

std::string compact_date(const std::string& iso) {
    return iso; // e-SLOG writes dates as YYYY-MM-DD
}

std::string decimal(long long cents) {
    return money(cents);
}

// Formats a value kept in hundredths, such as a rate or a quantity: 2200 gives "22.00" and 950
// gives "9.50".
std::string rate(long long e2) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%lld.%02lld", e2 / 100, e2 % 100);
    return buf;
}

// Only &, < and > are replaced. The escaped values only ever go into element text, never into
// attributes.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

} // namespace

// Segments are appended in one fixed order: document header, dates, optional text and references,
// supplier, then buyer, currency, due date, each line, totals, and one tax breakdown per rate.
std::string eslog_xml(const Invoice& inv) {
    auto dtm = [](const char* q, const std::string& date) {
        return std::string("<S_DTM><C_C507><D_2005>") + q + "</D_2005><D_2380>" +
               compact_date(date) + "</D_2380></C_C507></S_DTM>";
    };
    auto moa = [](const char* q, long long cents) {
        return std::string("<S_MOA><C_C516><D_5025>") + q + "</D_5025><D_5004>" + decimal(cents) +
               "</D_5004></C_C516></S_MOA>";
    };
    // The bank account segment is written only when an IBAN is given, so the buyer, passed "",
    // never gets one.
    auto party = [](const char* q, const std::string& name, const std::string& vat,
                    const std::string& iban) {
        std::string s = std::string("<G_SG2><S_NAD><D_3035>") + q + "</D_3035><C_C080><D_3036>" +
                        escape(name) + "</D_3036></C_C080></S_NAD>";
        if (!iban.empty())
            s += "<S_FII><D_3035>RB</D_3035><C_C078><D_3194>" + iban + "</D_3194></C_C078></S_FII>";
        s += "<G_SG3><S_RFF><C_C506><D_1153>VA</D_1153><D_1154>" + vat +
             "</D_1154></C_C506></S_RFF></G_SG3></G_SG2>";
        return s;
    };
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<Invoice xmlns=\"urn:eslog:2.00\"><M_INVOIC Id=\"data\">";
    // The document code is 381 for a credit note and 380 otherwise.
    x += "<S_BGM><C_C002><D_1001>" + std::string(inv.credit_note ? "381" : "380") +
         "</D_1001></C_C002><C_C106><D_1004>" + escape(inv.number) + "</D_1004></C_C106></S_BGM>";
    x += dtm("137", inv.iso(0)) + dtm("35", inv.iso(inv.service_offset));
    if (!inv.purpose_code.empty())
        x += "<S_FTX><D_4451>ALQ</D_4451><C_C108><D_4440>" + inv.purpose_code +
             "</D_4440></C_C108></S_FTX>";
    x += "<G_SG1><S_RFF><C_C506><D_1153>PQ</D_1153><D_1154>" + inv.reference +
         "</D_1154></C_C506></S_RFF></G_SG1>";
    if (!inv.purchase_order.empty())
        x += "<G_SG1><S_RFF><C_C506><D_1153>ON</D_1153><D_1154>" + inv.purchase_order +
             "</D_1154></C_C506></S_RFF></G_SG1>";
    if (!inv.delivery_note.empty())
        x += "<G_SG1><S_RFF><C_C506><D_1153>AAK</D_1153><D_1154>" + inv.delivery_note +
             "</D_1154></C_C506></S_RFF></G_SG1>";
    x += party("SE", inv.supplier_name, inv.supplier_vat, inv.iban);
    x += party("BY", inv.buyer_name, inv.buyer_vat, "");
    x += "<G_SG7><S_CUX><C_C504><D_6347>2</D_6347><D_6345>" + inv.currency +
         "</D_6345></C_C504></S_CUX></G_SG7>";
    x += "<G_SG8><S_PAT><D_4279>1</D_4279></S_PAT>" + dtm("13", inv.iso(inv.due_offset)) +
         "</G_SG8>";
    // Line numbers start at 1: the pre-increment yields 1 for the first item.
    int n = 0;
    for (const auto& item : inv.items) {
        x += "<G_SG26><S_LIN><D_1082>" + std::to_string(++n) + "</D_1082></S_LIN>";
        x += "<S_IMD><C_C273><D_7008>" + escape(item.description) + "</D_7008></C_C273></S_IMD>";
        x += "<S_QTY><C_C186><D_6063>47</D_6063><D_6060>" + rate(item.quantity_e2) +
             "</D_6060></C_C186></S_QTY>";
        x += "<G_SG27>" + moa("203", inv.line_cents(item)) + "</G_SG27>";
        // The unit price is negated for credit notes. The line amount is written as line_cents
        // returns it.
        x += "<G_SG29><S_PRI><C_C509><D_5125>AAA</D_5125><D_5118>" +
             decimal(inv.credit_note ? -item.price_cents : item.price_cents) +
             "</D_5118></C_C509></S_PRI></G_SG29>";
        // rate_index must be a valid index into rates_e2. It is not checked here.
        x += "<G_SG34><S_TAX><D_5283>7</D_5283><C_C243><D_5278>" +
             rate(inv.rates_e2[item.rate_index]) + "</D_5278></C_C243></S_TAX></G_SG34>";
        x += "</G_SG26>";
    }
    x += "<G_SG50>" + moa("389", inv.net_cents()) + "</G_SG50>";
    x += "<G_SG50>" + moa("176", inv.vat_total_cents()) + "</G_SG50>";
    // The invoice total is written twice, under qualifiers 388 and 9.
    x += "<G_SG50>" + moa("388", inv.total_cents()) + "</G_SG50>";
    x += "<G_SG50>" + moa("9", inv.total_cents()) + "</G_SG50>";
    // The breakdown follows the order of rates_e2, giving base and VAT at each rate index.
    for (size_t r = 0; r < inv.rates_e2.size(); ++r) {
        x += "<G_SG52><S_TAX><D_5283>7</D_5283><C_C243><D_5278>" + rate(inv.rates_e2[r]) +
             "</D_5278></C_C243></S_TAX>";
        x += "<G_SG53>" + moa("125", inv.base_cents(static_cast<int>(r))) + "</G_SG53>";
        x += "<G_SG53>" + moa("124", inv.vat_cents(static_cast<int>(r))) + "</G_SG53></G_SG52>";
    }
    x += "</M_INVOIC></Invoice>\n";
    return x;
}

namespace {

using extraction::PixPtr;

// Maps the whole page onto a trapezoid inside the frame. Take w = 2480 and perspective 0.1: the
// margin is 99.2 and the inset is 124, so the top corners land at x 223.2 and 2256.8. Frame area
// outside the page is filled with grey 150. The loop below reads single bytes, so the page is
// taken to be 8-bit grey.
PixPtr photographed(Pix* page, double perspective) {
    const int w = pixGetWidth(page), h = pixGetHeight(page);
    // The page fills most of the frame, its top edge pulled in on both sides.
    const float margin = 0.04f * static_cast<float>(w);
    const float inset = static_cast<float>(perspective) * static_cast<float>(w) / 2;
    PTA* on_photo = ptaCreate(4);
    ptaAddPt(on_photo, margin + inset, margin);
    ptaAddPt(on_photo, static_cast<float>(w) - margin - inset, margin);
    ptaAddPt(on_photo, static_cast<float>(w) - margin, static_cast<float>(h) - margin);
    ptaAddPt(on_photo, margin, static_cast<float>(h) - margin);
    PTA* on_page = ptaCreate(4);
    ptaAddPt(on_page, 0, 0);
    ptaAddPt(on_page, static_cast<float>(w - 1), 0);
    ptaAddPt(on_page, static_cast<float>(w - 1), static_cast<float>(h - 1));
    ptaAddPt(on_page, 0, static_cast<float>(h - 1));
    PixPtr photo(pixProjectivePtaGray(page, on_photo, on_page, 150));
    ptaDestroy(&on_photo);
    ptaDestroy(&on_page);
    // Light falling off towards the top of the frame.
    for (int y = 0; y < h; ++y) {
        l_uint32* line = pixGetData(photo.get()) + y * pixGetWpl(photo.get());
        // Brightness runs from 0.82 at the top row to almost 1 at the bottom. At mid-height the
        // factor is 0.91, so a value of 200 becomes 182.
        const double light = 0.82 + 0.18 * y / h;
        for (int x = 0; x < w; ++x)
            SET_DATA_BYTE(line, x, static_cast<int>(GET_DATA_BYTE(line, x) * light));
    }
    return photo;
}

// The input is taken to be rendered at 300 dpi; at 150 dpi the factor 0.5 halves each side. Noise
// is added after the geometric steps, so it is not resampled by them.
PixPtr degrade(Pix* page, const ScanOptions& o) {
    // pixClone adds a reference to the same image. Each reset then swaps in the new image and
    // drops that reference.
    PixPtr pix(pixClone(page));
    if (o.dpi != 300) {
        const float f = static_cast<float>(o.dpi) / 300.0f;
        pix.reset(pixScale(pix.get(), f, f));
    }
    if (o.angle_degrees != 0) {
        const auto rad = static_cast<l_float32>(o.angle_degrees * M_PI / 180.0);
        // The rotated image keeps the size of its input, and the corners it uncovers are filled
        // with white.
        pix.reset(pixRotate(pix.get(), rad, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE,
                            pixGetWidth(pix.get()), pixGetHeight(pix.get())));
    }
    if (o.perspective > 0)
        pix = photographed(pix.get(), o.perspective);
    if (o.noise > 0)
        pix.reset(pixAddGaussianNoise(pix.get(), static_cast<l_float32>(o.noise)));
    // Written last, so the stored resolution matches the scaled size.
    pixSetResolution(pix.get(), o.dpi, o.dpi);
    return pix;
}

// Copies Leptonica's buffer into a string and frees the buffer. Throws if encoding fails.
std::string jpeg(Pix* pix, int quality) {
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixWriteMemJpeg(&data, &size, pix, quality, 0) != 0)
        throw std::runtime_error("cannot write JPEG");
    std::string out(reinterpret_cast<char*>(data), size);
    lept_free(data);
    return out;
}

// cairo's write callback: each chunk of PDF output is appended to the string passed as closure,
// and success is always reported.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

// JPEG and PNG take page 0 only. ImagePdf renders and degrades every page.
std::string scan(const std::string& pdf_bytes, const ScanOptions& o) {
    auto pdf = extraction::PdfReader::open(pdf_bytes, {});
    if (!pdf)
        throw std::runtime_error("the sample PDF cannot be opened");
    const auto& reader = **pdf.value;
    if (o.format != ScanFormat::ImagePdf) {
        PixPtr page = reader.render(0);
        PixPtr scanned = degrade(page.get(), o);
        if (o.format == ScanFormat::Jpeg)
            return jpeg(scanned.get(), o.jpeg_quality);
        l_uint8* data = nullptr;
        size_t size = 0;
        pixWriteMemPng(&data, &size, scanned.get(), 0);
        std::string out(reinterpret_cast<char*>(data), size);
        lept_free(data);
        return out;
    }
    std::string out;
    // Every output page is 595 × 842 points, the A4 size, whatever the input page size.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &out, 595, 842);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < reader.page_count(); ++i) {
        PixPtr page = reader.render(i);
        PixPtr scanned = degrade(page.get(), o);
        const int w = pixGetWidth(scanned.get()), h = pixGetHeight(scanned.get());
        // Each grey byte is copied into red, green and blue: a grey value of 0x80 becomes
        // 0x808080.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        // Flushing before writing pixels directly, and marking the surface dirty afterwards, is
        // what cairo requires around direct access to image data.
        cairo_surface_flush(image);
        auto* dst = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < h; ++y) {
            const l_uint32* line = pixGetData(scanned.get()) + y * pixGetWpl(scanned.get());
            auto* row = reinterpret_cast<std::uint32_t*>(dst + y * stride);
            for (int x = 0; x < w; ++x) {
                const std::uint32_t g = GET_DATA_BYTE(line, x);
                row[x] = (g << 16) | (g << 8) | g;
            }
        }
        cairo_surface_mark_dirty(image);
        // The PDF carries the JPEG itself, as a scanner's PDF would.
        auto* data = new std::string(jpeg(scanned.get(), o.jpeg_quality));
        cairo_surface_set_mime_data(
            image, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(data->data()),
            data->size(), [](void* p) { delete static_cast<std::string*>(p); }, data);
        cairo_save(cr);
        // Scales image pixels to points: 2480 pixels at 300 dpi span 595.2 points.
        cairo_scale(cr, 72.0 / o.dpi, 72.0 / o.dpi);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(image);
        // Ends the page, so the next render starts on a new one.
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // finish pushes the remaining PDF bytes through append. It must happen before out is returned.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return out;
}

} // namespace korvel::corpus
