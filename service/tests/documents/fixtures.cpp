/*
 * Builds test inputs in memory: text PDFs drawn with cairo, images and multi-page TIFFs written by
 * leptonica, Base64 text and password-protected PDFs rewritten by qpdf. Cairo's PDF surface
 * streams its output through append into a std::string, while leptonica hands back an allocated
 * buffer that take copies and frees. Every image is the same two-colour picture from
 * two_colour_pix, so tests can check colours after a conversion.
 */
#include "fixtures.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <leptonica/allheaders.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace korvel::testing {
namespace {

// Cairo write callback: closure is the std::string given to cairo_pdf_surface_create_for_stream,
// and chunks are appended in the order cairo writes them; reporting success lets the surface
// continue.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Columns with x < width / 2 are pure red and the rest pure blue; for width 5, columns 0–1 are red
// and 2–4 blue.
PIX* two_colour_pix(int width, int height, int dpi) {
    PIX* pix = pixCreate(width, height, 32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixSetRGBPixel(pix, x, y, x < width / 2 ? 255 : 0, 0, x < width / 2 ? 0 : 255);
        }
    }
    pixSetResolution(pix, dpi, dpi);
    return pix;
}

// Copies leptonica's buffer into a string and frees it with lept_free; a null buffer means nothing
// was written and becomes an exception instead of an empty file.
std::string take(l_uint8* data, size_t size) {
    if (!data) {
        throw std::runtime_error("leptonica wrote nothing");
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    lept_free(data);
    return bytes;
}

} // namespace

std::string text_pdf(const std::vector<std::string>& texts, double width_pt, double height_pt) {
    std::string pdf;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(append, &pdf, width_pt, height_pt);
    cairo_t* cr = cairo_create(surface);
    // Font and size are set again on each page; every text is drawn at (40, 60) points and
    // cairo_show_page ends that page, giving one page per text.
    for (const auto& text : texts) {
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 14);
        cairo_move_to(cr, 40, 60);
        cairo_show_text(cr, text.c_str());
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing the surface flushes the remaining PDF output into pdf through append, which must
    // happen while pdf is still alive.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

std::string lines_pdf(const std::vector<std::string>& lines) {
    std::string pdf;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &pdf, 595.28, 841.89);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    double y = 72;
    for (const auto& line : lines) {
        cairo_move_to(cr, 56, y);
        cairo_show_text(cr, line.c_str());
        y += 18;
    }
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

std::string image_file(int format, int width, int height, int dpi) {
    PIX* pix = two_colour_pix(width, height, dpi);
    l_uint8* data = nullptr;
    size_t size = 0;
    pixWriteMem(&data, &size, pix, format);
    pixDestroy(&pix);
    return take(data, size);
}

std::string multipage_tiff(const std::vector<std::pair<int, int>>& sizes, int dpi) {
    PIXA* frames = pixaCreate(static_cast<l_int32>(sizes.size()));
    for (const auto& [width, height] : sizes) {
        // L_INSERT hands each new PIX to the array, so pixaDestroy frees them all and no separate
        // pixDestroy is needed.
        pixaAddPix(frames, two_colour_pix(width, height, dpi), L_INSERT);
    }
    l_uint8* data = nullptr;
    size_t size = 0;
    pixaWriteMemMultipageTiff(&data, &size, frames);
    pixaDestroy(&frames);
    return take(data, size);
}

std::string base64(const std::string& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    std::size_t i = 0;
    // Packs three bytes into 24 bits and emits four 6-bit indexes; the casts to unsigned char keep
    // bytes of 0x80 and above from sign-extending.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) {
            text += alphabet[(n >> shift) & 63];
        }
    }
    // One leftover byte gives two characters and ==, two give three characters and =; for "Ma",
    // 0x4D6100 splits into 19, 22, 4, giving TWE=.
    if (i + 1 == bytes.size()) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        text += std::string{alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8);
        text += std::string{alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63],
                            alphabet[(n >> 6) & 63], '='};
    }
    return text;
}

std::string password_pdf(const std::string& pdf) {
    QPDF document;
    // qpdf parses the PDF from memory and rewrites it with R6 (AES-256) encryption under a user
    // password, with all permissions granted.
    document.processMemoryFile("fixture", pdf.data(), pdf.size());
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setR6EncryptionParameters("user secret", "owner secret", true, true, true, true, true,
                                     true, qpdf_r3p_full, true);
    writer.write();
    // The caller owns the Buffer returned by getBuffer, so the unique_ptr deletes it after its
    // bytes are copied out.
    std::unique_ptr<Buffer> buffer(writer.getBuffer());
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

} // namespace korvel::testing
