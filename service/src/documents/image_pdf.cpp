/*
 * Turns a received image into a PDF with one page per frame. leptonica decodes each frame,
 * flattens it onto white when it has an alpha channel, and converts it to 32-bit RGB that keeps
 * its resolution. to_surface copies those pixels into a cairo image surface, which is painted onto
 * a PDF page sized in points from the pixel count and resolution. For a JPEG, the original file is
 * attached to the surface so that cairo can embed it instead of encoding the pixels again.
 */
#include "documents/image_pdf.h"

#include "documents/cairo_output.h"
#include "documents/document_error.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <leptonica/allheaders.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace korvel::documents {
namespace {

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

DocumentError undecodable() {
    return DocumentError(DocumentError::Kind::Unreadable, "The image cannot be decoded.");
}

const l_uint8* as_bytes(std::string_view data) {
    return reinterpret_cast<const l_uint8*>(data.data());
}

PixPtr read_frame(std::string_view image, FileKind kind, int frame) {
    // A local static runs this once per process; the language makes its initialisation
    // thread-safe.
    static const bool quiet = [] {
        setMsgSeverity(L_SEVERITY_NONE); // leptonica would print every decoding complaint
        return true;
    }();
    (void)quiet;
    // Only TIFF is read frame by frame; other kinds hold one picture, and frame goes unused.
    PIX* pix = kind == FileKind::Tiff ? pixReadMemTiff(as_bytes(image), image.size(), frame)
                                      : pixReadMem(as_bytes(image), image.size());
    if (!pix) {
        throw undecodable();
    }
    PixPtr original(pix);
    // Transparent areas of a scan mean paper: blend them onto white.
    if (pixGetSpp(original.get()) == 4) {
        // 0xFFFFFF00 is white as a leptonica RGBA word. If blending fails, the frame with alpha is
        // converted as it is.
        PixPtr blended(pixAlphaBlendUniform(original.get(), 0xFFFFFF00));
        if (blended) {
            original = std::move(blended);
        }
    }
    PixPtr rgb(pixConvertTo32(original.get()));
    if (!rgb) {
        throw undecodable();
    }
    // The resolution is taken from the decoded frame, so page sizing uses what the file stated.
    pixSetResolution(rgb.get(), pixGetXRes(original.get()), pixGetYRes(original.get()));
    return rgb;
}

double resolution(int stated) {
    // JFIF files without a unit say 1; nobody scans below 10 dpi.
    return stated >= 10 ? stated : kDefaultImageDpi;
}

SurfacePtr to_surface(PIX* pix) {
    const int width = pixGetWidth(pix);
    const int height = pixGetHeight(pix);
    // RGB24 stores each pixel as a 32-bit word whose top byte is unused.
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        throw undecodable();
    }
    // Flushing before writing the pixel data directly, and marking it dirty afterwards, keeps
    // cairo's view of the surface in step.
    cairo_surface_flush(surface.get());
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const l_uint32* source = pixGetData(pix);
    const int words_per_line = pixGetWpl(pix);
    for (int y = 0; y < height; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * stride);
        const l_uint32* line = source + static_cast<std::ptrdiff_t>(y) * words_per_line;
        for (int x = 0; x < width; ++x) {
            // Example: 0xRRGGBBAA shifted right by 8 gives 0x00RRGGBB.
            row[x] = line[x] >> 8; // leptonica RGBA words to cairo's xRGB
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

void keep_jpeg_data(cairo_surface_t* surface, std::string_view jpeg) {
    // Once attached, the copy belongs to the surface, and cairo frees it with std::free; if
    // attaching fails it is freed here. When malloc fails, the picture is embedded from its
    // pixels.
    auto* copy = static_cast<unsigned char*>(std::malloc(jpeg.size()));
    if (!copy) {
        return;
    }
    std::memcpy(copy, jpeg.data(), jpeg.size());
    if (cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, copy, jpeg.size(), std::free,
                                    copy) != CAIRO_STATUS_SUCCESS) {
        std::free(copy);
    }
}

} // namespace

std::string image_to_pdf(std::string_view image, FileKind kind) {
    // identify_file is run again only for a TIFF, to learn how many frames it has.
    const int frames = kind == FileKind::Tiff ? identify_file(image).pages : 1;
    std::string pdf;
    // The 612 x 792 starting size is replaced for each page before anything is drawn.
    SurfacePtr document(cairo_pdf_surface_create_for_stream(append_to_string, &pdf, 612, 792));
    ContextPtr cr(cairo_create(document.get()));
    for (int frame = 0; frame < frames; ++frame) {
        const PixPtr pix = read_frame(image, kind, frame);
        const double x_dpi = resolution(pixGetXRes(pix.get()));
        const double y_dpi = resolution(pixGetYRes(pix.get()));
        SurfacePtr picture = to_surface(pix.get());
        if (kind == FileKind::Jpeg) {
            keep_jpeg_data(picture.get(), image);
        }
        // Page size in points is pixels × 72 / dpi: a 2480-pixel-wide scan at 300 dpi gives 595.2
        // points.
        cairo_pdf_surface_set_size(document.get(), pixGetWidth(pix.get()) * 72.0 / x_dpi,
                                   pixGetHeight(pix.get()) * 72.0 / y_dpi);
        // save and restore undo the scale, so each page is drawn from the unscaled state.
        cairo_save(cr.get());
        cairo_scale(cr.get(), 72.0 / x_dpi, 72.0 / y_dpi);
        cairo_set_source_surface(cr.get(), picture.get(), 0, 0);
        cairo_paint(cr.get());
        cairo_restore(cr.get());
        cairo_show_page(cr.get());
    }
    // The context is released before the surface is finished, so all drawing reaches the string
    // before the status is read.
    cr.reset();
    cairo_surface_finish(document.get());
    if (cairo_surface_status(document.get()) != CAIRO_STATUS_SUCCESS) {
        throw DocumentError(DocumentError::Kind::Unreadable,
                            "The image cannot be turned into a PDF.");
    }
    return pdf;
}

} // namespace korvel::documents
