/*
 * Turns one uploaded file into extracted invoice data. The bytes are sniffed as PDF, image or XML,
 * and XML goes straight to read_einvoice. PDFs and images become page lines: a PDF page comes from
 * its text layer unless that holds too few words, in which case the page is rendered and read by
 * OCR like an image. A PDF that carries an electronic invoice yields the XML's values with boxes
 * located on its pages; otherwise fields are found on the pages themselves. extract_batch splits
 * the pages into separate documents, each with its own page numbers. OCR engines are shared across
 * calls, and exceptions become Corrupt failures.
 */
#include "engine.h"

#include "einvoice.h"
#include "fields.h"
#include "layout.h"
#include "ocr.h"
#include "parse.h"
#include "pdf_reader.h"
#include "splitter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace korvel::extraction {

namespace {

// A page with fewer words than this in its text layer is a scan and is read by OCR.
constexpr size_t kMinTextWords = 8;

enum class Kind { Pdf, Image, Xml, Unknown };

// The PDF marker may sit anywhere in the first 1024 bytes and is tested before the image
// signatures, which must start the file.
Kind sniff(std::string_view b) {
    auto starts = [&](std::string_view m) { return b.substr(0, m.size()) == m; };
    if (b.substr(0, 1024).find("%PDF-") != std::string_view::npos)
        return Kind::Pdf;
    if (starts("\xFF\xD8\xFF") || starts("\x89PNG\r\n\x1a\n") || starts("II*\0") ||
        starts(std::string_view("MM\0*", 4)) || starts("BM"))
        return Kind::Image;
    if (looks_like_xml(b))
        return Kind::Xml;
    return Kind::Unknown;
}

// OCR engines per language set, one per process: loading the data is the slow part.
Ocr& ocr_for(const Options& options) {
    // The map is allocated and never destroyed, so it cannot be torn down before the exit handler
    // below clears it. The key joins languages and data directory, so options differing in either
    // get their own engine. The mutex covers only lookup and creation.
    static std::mutex mutex;
    static auto* engines = new std::map<std::string, std::unique_ptr<Ocr>>;
    std::lock_guard lock(mutex);
    const auto key = options.ocr_languages + "|" + options.tessdata_dir;
    auto& slot = (*engines)[key];
    if (!slot) {
        static bool released_at_exit = false;
        slot = std::make_unique<Ocr>(options.ocr_languages, options.tessdata_dir);
        // Tesseract's shared caches come to life inside the first engine and are torn down at
        // exit in reverse order: an exit handler registered now runs before them, so the
        // engines give their data back first and Tesseract reports no leak.
        if (!released_at_exit)
            released_at_exit = std::atexit([] { engines->clear(); }) == 0;
    }
    return *slot;
}

// Every phrase becomes a text block, in the order of lines and phrases, with its amount, VAT id
// and date set where the phrase parses as one.
void add_text_blocks(const PageLines& page, ExtractionResult& r) {
    for (const auto& line : page.lines)
        for (const auto& p : line.phrases) {
            TextBlock b{p.text, p.box, std::nullopt, std::nullopt, std::nullopt};
            if (auto a = parse_amount(p.text))
                b.number = amount_double(*a);
            b.vat_id = find_vat_id(p.text);
            b.date = parse_date(p.text);
            r.text_blocks.push_back(std::move(b));
        }
}

// Boxes found on an upright, straightened scan, turned back into the page as stored: first the
// skew about the page's middle (the size stays), then the quarter turns.
void turn_boxes_back(const std::vector<PageLines>& pages, ExtractionResult& r) {
    // Boxes that are not located, or that name a page not among these, are left as they are.
    const auto turn = [&](Box& box) {
        const auto page = std::find_if(pages.begin(), pages.end(),
                                       [&](const PageLines& p) { return p.index == box.page; });
        if (!box.located() || page == pages.end())
            return;
        if (page->skew_degrees != 0) {
            // A positive skew was straightened clockwise (y downward); back is the other way.
            const double rad = -page->skew_degrees * M_PI / 180.0;
            const double cx = page->width / 2.0, cy = page->height / 2.0;
            // The box's centre is turned about the page centre, and its corner is put back at half
            // its unchanged width and height from there.
            const double dx = box.x + box.width / 2.0 - cx, dy = box.y + box.height / 2.0 - cy;
            box.x = static_cast<int>(
                std::lround(cx + dx * std::cos(rad) - dy * std::sin(rad) - box.width / 2.0));
            box.y = static_cast<int>(
                std::lround(cy + dx * std::sin(rad) + dy * std::cos(rad) - box.height / 2.0));
        }
        // This copy is needed because the cases below overwrite box while still reading the
        // upright values.
        const Box upright = box;
        switch (page->quarter_turns) {
        case 1: // the stored page lies turned anticlockwise: its height is the upright width
            box = {upright.y, page->width - upright.x - upright.width, upright.height,
                   upright.width, upright.page};
            break;
        case 2:
            // Half a turn mirrors both axes: on a page 600 wide, a box at x 100 and 50 wide comes
            // back at x 450.
            box.x = page->width - upright.x - upright.width;
            box.y = page->height - upright.y - upright.height;
            break;
        case 3:
            box = {page->height - upright.y - upright.height, upright.x, upright.height,
                   upright.width, upright.page};
            break;
        default:
            break;
        }
    };
    for (auto& field : r.fields)
        for (auto& value : field.values)
            turn(value.box);
    for (auto& row : r.vat_rows)
        turn(row.box);
    for (auto& item : r.line_items)
        for (auto& cell : item.cells)
            turn(cell.value.box);
    for (auto& block : r.text_blocks)
        turn(block.box);
}

ExtractionResult from_pages(const std::vector<PageLines>& pages, bool ocr) {
    ExtractionResult r;
    r.recognition_type = ocr ? "ocr" : "text";
    r.page_count = static_cast<int>(pages.size());
    r.fields = empty_fields();
    for (const auto& p : pages)
        add_text_blocks(p, r);
    // Fields are found before the turn back, so the boxes find_fields sets are turned together
    // with the text blocks'.
    find_fields(pages, r);
    turn_boxes_back(pages, r);
    return r;
}

struct ReadPages {
    std::vector<PageLines> pages;
    bool ocr = false;
};

Outcome<ReadPages> read_pdf_pages(const PdfReader& pdf, const Options& options) {
    ReadPages out;
    for (int i = 0; i < pdf.page_count(); ++i) {
        Page page = pdf.text_page(i);
        // One page that cannot be rendered fails the whole document, and `ocr` is set if any page
        // needed OCR.
        if (page.words.size() < kMinTextWords) {
            PixPtr image = pdf.render(i);
            if (!image)
                return Outcome<ReadPages>::fail(
                    FailureKind::Corrupt, "page " + std::to_string(i + 1) + " cannot be rendered");
            page = ocr_for(options).read(image.get(), 1.0);
            out.ocr = true;
        }
        out.pages.push_back(build_lines(page, i));
    }
    return Outcome<ReadPages>::ok(std::move(out));
}

Outcome<ReadPages> read_image_pages(std::string_view bytes, const Options& options) {
    using Result = Outcome<ReadPages>;
    const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
    // The header alone is checked against the pixel limit, so an oversized image is refused before
    // it is decoded.
    if (pixReadHeaderMem(data, bytes.size(), &format, &w, &h, &bps, &spp, &cmap) != 0)
        return Result::fail(FailureKind::Corrupt, "the image cannot be read");
    if (static_cast<long long>(w) * h > options.limits.max_image_pixels)
        return Result::fail(FailureKind::TooLarge, "the image has " + std::to_string(w) + " x " +
                                                       std::to_string(h) + " pixels");
    std::vector<PixPtr> frames;
    // Every TIFF variant goes through the multipage reader, so each frame becomes a page; the page
    // limit is checked before any frame is copied out.
    if (format == IFF_TIFF || format == IFF_TIFF_G4 || format == IFF_TIFF_LZW ||
        format == IFF_TIFF_ZIP || format == IFF_TIFF_PACKBITS || format == IFF_TIFF_RLE ||
        format == IFF_TIFF_G3 || format == IFF_TIFF_JPEG) {
        Pixa* pixa = pixaReadMemMultipageTiff(data, bytes.size());
        if (!pixa)
            return Result::fail(FailureKind::Corrupt, "the TIFF cannot be read");
        const int count = pixaGetCount(pixa);
        if (count > options.limits.max_pages) {
            pixaDestroy(&pixa);
            return Result::fail(FailureKind::TooLarge,
                                "the TIFF has " + std::to_string(count) + " pages");
        }
        for (int i = 0; i < count; ++i)
            frames.emplace_back(pixaGetPix(pixa, i, L_COPY));
        pixaDestroy(&pixa);
    } else {
        frames.emplace_back(pixReadMem(data, bytes.size()));
    }
    ReadPages out;
    out.ocr = true;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Each decoded frame is checked against the pixel limit again, because a TIFF's later
        // frames need not match the header read above.
        if (!frames[i])
            return Result::fail(FailureKind::Corrupt, "the image cannot be decoded");
        if (static_cast<long long>(pixGetWidth(frames[i].get())) * pixGetHeight(frames[i].get()) >
            options.limits.max_image_pixels)
            return Result::fail(FailureKind::TooLarge, "an image frame is too large");
        // An image of R dpi is a page of width * 72 / R points; without a resolution it
        // counts as 300 dpi.
        int res = pixGetXRes(frames[i].get());
        // Resolutions outside 50 to 1200 dpi count as 300. At 150 dpi the scale is 2, so the image
        // is enlarged twice and read at scale 1.0. At 600 dpi the scale is 0.5, so the image is
        // read unchanged and 0.5 is passed to read instead.
        if (res < 50 || res > 1200)
            res = 300;
        const double scale = 300.0 / res;
        PixPtr input;
        // Tesseract reads best at about 300 dpi: enlarge coarser scans first.
        if (res < 250) {
            input.reset(
                pixScale(frames[i].get(), static_cast<float>(scale), static_cast<float>(scale)));
        } else {
            input.reset(pixClone(frames[i].get()));
        }
        Page page = ocr_for(options).read(input.get(), res < 250 ? 1.0 : scale);
        frames[i].reset(); // one page in memory at a time
        out.pages.push_back(build_lines(page, static_cast<int>(i)));
    }
    return Result::ok(std::move(out));
}

Outcome<ReadPages> read_pages(std::string_view bytes, Kind kind, const Options& options,
                              std::unique_ptr<PdfReader>* pdf_out) {
    if (kind == Kind::Image)
        return read_image_pages(bytes, options);
    // Images never produce a PdfReader. For a PDF, the reader is handed to the caller after its
    // pages are read, even when reading them failed.
    auto pdf = PdfReader::open(bytes, options.limits);
    if (!pdf)
        return Outcome<ReadPages>::fail(pdf.failure->kind, pdf.failure->reason);
    auto pages = read_pdf_pages(**pdf.value, options);
    if (pdf_out)
        *pdf_out = std::move(*pdf.value);
    return pages;
}

// A PDF that carries an electronic invoice is read from the XML; the page only gives boxes,
// and where its own reading differs the XML wins and the difference is noted.
std::optional<ExtractionResult> attached_einvoice(const PdfReader& pdf, const ReadPages& read,
                                                  std::vector<std::string>& notes) {
    // When no attachment can be read, this returns null and leaves `notes` with the caller, who
    // puts them on the page result. Otherwise fields are also found on the pages only to compare
    // them with the XML; that page result is dropped once its disagreements have joined the notes.
    // The XML result then takes the pages' count and text blocks, and locate_values runs on the
    // pages before the boxes are turned back.
    auto r = read_attached_einvoice(pdf.attachments(), notes);
    if (!r)
        return std::nullopt;
    for (auto& note : disagreements(*r, from_pages(read.pages, read.ocr)))
        notes.push_back(std::move(note));
    r->notes = std::move(notes);
    r->page_count = static_cast<int>(read.pages.size());
    for (const auto& p : read.pages)
        add_text_blocks(p, *r);
    locate_values(read.pages, *r);
    turn_boxes_back(read.pages, *r);
    return r;
}

} // namespace

Outcome<ExtractionResult> extract(std::string_view bytes, std::string_view file_name,
                                  const Options& options) {
    using Result = Outcome<ExtractionResult>;
    const Kind kind = sniff(bytes);
    const std::string name(file_name);
    // Unrecognised bytes fail as Unsupported before anything is parsed.
    if (kind == Kind::Unknown)
        return Result::fail(FailureKind::Unsupported,
                            name + " is not a PDF, an image or an electronic invoice");
    try {
        if (kind == Kind::Xml) {
            auto r = read_einvoice(bytes);
            if (!r)
                return Result::fail(r.failure->kind, name + " is not a readable electronic " +
                                                         "invoice: " + r.failure->reason);
            return r;
        }
        std::unique_ptr<PdfReader> pdf;
        auto pages = read_pages(bytes, kind, options, &pdf);
        if (!pages)
            return Result::fail(pages.failure->kind, pages.failure->reason);
        std::vector<std::string> notes;
        // Only a PDF can carry an attachment. When none is readable, the notes about failed
        // attachments stay on the page result.
        if (pdf)
            if (auto r = attached_einvoice(*pdf, *pages.value, notes))
                return Result::ok(std::move(*r));
        auto r = from_pages(pages.value->pages, pages.value->ocr);
        r.notes = std::move(notes);
        return Result::ok(std::move(r));
    } catch (const std::exception& e) {
        return Result::fail(FailureKind::Corrupt, name + ": " + e.what());
    }
}

Outcome<std::vector<DocumentPart>> extract_batch(std::string_view bytes, std::string_view file_name,
                                                 const Options& options) {
    using Result = Outcome<std::vector<DocumentPart>>;
    const Kind kind = sniff(bytes);
    // XML and unrecognised files are not split: they go through extract, and a readable one comes
    // back as a single part starting at page 0 and spanning its page count.
    if (kind != Kind::Pdf && kind != Kind::Image) {
        auto one = extract(bytes, file_name, options);
        if (!one)
            return Result::fail(one.failure->kind, one.failure->reason);
        const int pages = one.value->page_count;
        return Result::ok({DocumentPart{0, pages, std::move(*one.value)}});
    }
    try {
        std::unique_ptr<PdfReader> pdf;
        auto pages = read_pages(bytes, kind, options, &pdf);
        if (!pages)
            return Result::fail(pages.failure->kind, pages.failure->reason);
        // A PDF that carries an electronic invoice is that one invoice, however many pages.
        std::vector<std::string> notes;
        if (pdf)
            if (auto r = attached_einvoice(*pdf, *pages.value, notes)) {
                const int count = r->page_count;
                return Result::ok({DocumentPart{0, count, std::move(*r)}});
            }
        std::vector<DocumentPart> parts;
        const auto& all = pages.value->pages;
        // Each run from split_points is copied out and its page indices rebased to 0, with the
        // line and phrase boxes following, so each part's boxes refer to its own pages. For
        // example, a run with first 3 and count 2 turns pages 3 and 4 into 0 and 1.
        for (const auto& [first, count] : split_points(all)) {
            std::vector<PageLines> own(all.begin() + first, all.begin() + first + count);
            for (auto& p : own) {
                p.index -= first;
                for (auto& line : p.lines) {
                    line.box.page = p.index;
                    for (auto& phrase : line.phrases)
                        phrase.box.page = p.index;
                }
            }
            parts.push_back(DocumentPart{first, count, from_pages(own, pages.value->ocr)});
        }
        // The attachment notes go to the first part only; a file split into no parts returns an
        // empty list.
        if (!parts.empty())
            parts.front().result.notes = std::move(notes);
        return Result::ok(std::move(parts));
    } catch (const std::exception& e) {
        return Result::fail(FailureKind::Corrupt, std::string(file_name) + ": " + e.what());
    }
}

} // namespace korvel::extraction
