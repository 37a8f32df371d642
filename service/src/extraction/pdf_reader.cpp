/*
 * Opens a PDF held in memory with poppler and refuses it before any use when it cannot be parsed,
 * is locked, has no pages or too many, has a page too large or without size, or declares an image
 * above the pixel limit, that last check done separately through qpdf. The reader that open
 * returns serves each page's words and a grey rendering, both in 300-dpi pixel coordinates, plus
 * the embedded files. Each page call creates its poppler page anew from the shared document, so no
 * page is kept between calls.
 */
#include "pdf_reader.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-embedded-file.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <optional>

namespace korvel::extraction {

namespace {

// PDF sizes are in points, 72 to the inch, so this maps points to pixels at 300 dpi: a page 612
// points wide becomes 2550 pixels.
constexpr double kScale = 300.0 / 72.0;

// poppler reports every oddity of a damaged file on stderr; the outcome says what matters.
void quiet(const std::string&, void*) {}

// A small stream can inflate to an image of billions of pixels; such pages are refused by the
// sizes the images declare, before anything is decoded.
std::optional<std::string> oversized_image(std::string_view bytes, const Limits& limits) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // The name only labels qpdf's messages; the bytes are parsed from the caller's buffer.
        pdf.processMemoryFile("document.pdf", bytes.data(), bytes.size());
        int index = 0;
        for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            ++index;
            std::optional<std::string> found;
            // With true, images inside form XObjects on the page are visited too.
            page.forEachImage(
                true, [&](QPDFObjectHandle& image, QPDFObjectHandle&, std::string const&) {
                    auto dict = image.getDict();
                    auto w = dict.getKey("/Width");
                    auto h = dict.getKey("/Height");
                    // An image without plain integer sizes is passed over, not refused.
                    if (!w.isInteger() || !h.isInteger())
                        return;
                    const long long pixels = w.getIntValue() * h.getIntValue();
                    // Pages are numbered from 1 because index is raised before the images are
                    // visited; a later oversized image on the same page replaces the message.
                    if (pixels > limits.max_image_pixels)
                        found = "page " + std::to_string(index) + " holds an image of " +
                                std::to_string(w.getIntValue()) + " x " +
                                std::to_string(h.getIntValue()) + " pixels";
                });
            // Only the first page holding an oversized image is reported.
            if (found)
                return found;
        }
    } catch (const std::exception&) {
        // What qpdf cannot parse, poppler judges on its own.
    }
    return std::nullopt;
}

} // namespace

PdfReader::PdfReader(std::unique_ptr<poppler::document> doc) : doc_(std::move(doc)) {}
PdfReader::~PdfReader() = default;

Outcome<std::unique_ptr<PdfReader>> PdfReader::open(std::string_view bytes, const Limits& limits) {
    using Result = Outcome<std::unique_ptr<PdfReader>>;
    // The handler is set for poppler as a whole, not just for this document.
    poppler::set_debug_error_function(quiet, nullptr);
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    // A null document means poppler could not parse the bytes at all.
    if (!doc)
        return Result::fail(FailureKind::Corrupt, "the PDF cannot be read");
    if (doc->is_locked())
        return Result::fail(FailureKind::Encrypted, "the PDF needs a password");
    const int pages = doc->pages();
    if (pages <= 0)
        return Result::fail(FailureKind::Corrupt, "the PDF has no pages");
    if (pages > limits.max_pages)
        return Result::fail(FailureKind::TooLarge, "the PDF has " + std::to_string(pages) +
                                                       " pages, more than " +
                                                       std::to_string(limits.max_pages));
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (!page)
            return Result::fail(FailureKind::Corrupt,
                                "page " + std::to_string(i + 1) + " cannot be read");
        const auto rect = page->page_rect();
        // The limit in inches becomes points, so a limit of 200 inches allows 14400 points on
        // either side.
        const double max_points = limits.max_page_inches * 72;
        if (rect.width() > max_points || rect.height() > max_points)
            return Result::fail(FailureKind::TooLarge,
                                "page " + std::to_string(i + 1) + " is larger than " +
                                    std::to_string(static_cast<int>(limits.max_page_inches)) +
                                    " inches");
        // A side under one point, zero included, counts as no size.
        if (rect.width() < 1 || rect.height() < 1)
            return Result::fail(FailureKind::Corrupt,
                                "page " + std::to_string(i + 1) + " has no size");
    }
    // The qpdf scan runs last, only on files poppler accepted with every page within limits.
    if (auto why = oversized_image(bytes, limits))
        return Result::fail(FailureKind::TooLarge, *why);
    // The constructor is private, so the reader is built with new here rather than by make_unique.
    return Result::ok(std::unique_ptr<PdfReader>(new PdfReader(std::move(doc))));
}

int PdfReader::page_count() const {
    return doc_->pages();
}

Page PdfReader::text_page(int index) const {
    std::unique_ptr<poppler::page> page(doc_->create_page(index));
    const auto rect = page->page_rect();
    Page out;
    // The page size is scaled like the words, so word boxes and page share one coordinate space.
    out.width = static_cast<int>(std::lround(rect.width() * kScale));
    out.height = static_cast<int>(std::lround(rect.height() * kScale));
    for (auto& box : page->text_list()) {
        const auto utf8 = box.text().to_utf8();
        std::string text(utf8.begin(), utf8.end());
        if (text.empty())
            continue;
        const auto b = box.bbox();
        // Text running up or down the margin (a printer's imprint, a watermark) would join
        // every line it passes; a word of three letters or more taller than wide runs so.
        const auto letters =
            std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
        // Words of one or two letters, such as "I", are often taller than wide and are kept.
        if (letters >= 3 && b.height() > b.width())
            continue;
        // Corners are floored and sizes rounded up, so the pixel box covers the whole word; every
        // text-layer word gets the value 1.0 as its last field.
        out.words.push_back(Word{std::move(text), static_cast<int>(std::floor(b.x() * kScale)),
                                 static_cast<int>(std::floor(b.y() * kScale)),
                                 static_cast<int>(std::ceil(b.width() * kScale)),
                                 static_cast<int>(std::ceil(b.height() * kScale)), 1.0f});
    }
    return out;
}

PixPtr PdfReader::render(int index) const {
    std::unique_ptr<poppler::page> page(doc_->create_page(index));
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    // Rendered at 300 dpi on both axes to match kScale and the resolution set below.
    auto image = renderer.render_page(page.get(), 300, 300);
    if (!image.is_valid())
        return nullptr;
    const int w = image.width(), h = image.height();
    PixPtr pix(pixCreate(w, h, 8));
    const char* src = image.const_data();
    // Poppler rows lie bytes_per_row apart, and Leptonica lines are 32-bit words whose byte order
    // SET_DATA_BYTE handles, so each pixel is copied one by one rather than by whole rows.
    for (int y = 0; y < h; ++y) {
        l_uint32* line = pixGetData(pix.get()) + y * pixGetWpl(pix.get());
        const auto* row = reinterpret_cast<const unsigned char*>(src + y * image.bytes_per_row());
        for (int x = 0; x < w; ++x)
            SET_DATA_BYTE(line, x, row[x]);
    }
    // Records the resolution on the image so later steps can read it from the Pix.
    pixSetResolution(pix.get(), 300, 300);
    return pix;
}

// Copies each embedded file's name and bytes; entries poppler reports as invalid are skipped, and
// a PDF without embedded files gives an empty list.
std::vector<Attachment> PdfReader::attachments() const {
    std::vector<Attachment> out;
    if (!doc_->has_embedded_files())
        return out;
    for (auto* file : doc_->embedded_files()) {
        if (!file || !file->is_valid())
            continue;
        const auto data = file->data();
        out.push_back(Attachment{file->name(), std::string(data.begin(), data.end())});
    }
    return out;
}

} // namespace korvel::extraction
