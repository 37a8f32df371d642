// Accuracy of the whole engine over the generated corpus, text PDFs and scans.
#include "engine.h"
#include "parse.h"
#include "pdf_reader.h"
#include "sample.h"
#include "scoring.h"

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

namespace korvel {
namespace {

using namespace extraction;
using corpus::Score;

constexpr std::uint32_t kSeed = 20260115;

double share(int part, int whole) {
    return whole == 0 ? 0 : 100.0 * part / whole;
}

// The text of the page inside a box, read back from the PDF's text layer.
std::string text_in(const std::string& pdf, const Box& box) {
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    std::unique_ptr<poppler::page> page(doc->create_page(box.page));
    const double k = 72.0 / 300.0;
    // A point of slack: the box is in whole pixels.
    const poppler::rectf rect(box.x * k - 1, box.y * k - 1, box.width * k + 2, box.height * k + 2);
    const auto utf8 = page->text(rect).to_utf8();
    std::string text(utf8.begin(), utf8.end());
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32)
            c = ' '; // line and page breaks
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Whether the text read in a value's box reads as that value.
bool reads_as(const std::string& text, const FieldInfo& info, const std::string& value) {
    switch (info.type) {
    case DataType::Number:
        for (size_t start = 0; start <= text.size(); ++start) {
            auto a = parse_amount(text.substr(start));
            if (a && amount_text(*a) == value)
                return true;
        }
        return false;
    case DataType::Date:
        return parse_date(text) == value;
    case DataType::VatId:
        return find_vat_id(text) == value;
    case DataType::String: {
        std::string a, b;
        for (char c : text)
            if (c != ' ')
                a += c;
        for (char c : value)
            if (c != ' ')
                b += c;
        return a.find(b) != std::string::npos;
    }
    }
    return false;
}

TEST(Accuracy, TextPdfsMeetTheBar) {
    Score score;
    int boxes = 0, bad_boxes = 0;
    std::string bad_box_example;
    // Three of each layout.
    for (int i = 0; i < 3 * static_cast<int>(corpus::styles().size()); ++i) {
        const auto sample = corpus::make_sample(kSeed, i);
        auto result = extract(sample.pdf, sample.name);
        ASSERT_TRUE(result) << sample.name << ": " << result.failure->reason;
        EXPECT_EQ(result.value->recognition_type, "text");
        score.add(sample.name, sample.truth, *result.value);
        for (const auto& f : result.value->fields)
            for (const auto& v : f.values) {
                if (!v.value || !v.box.located())
                    continue;
                ++boxes;
                const auto text = text_in(sample.pdf, v.box);
                if (!reads_as(text, field_info(f.key), *v.value)) {
                    ++bad_boxes;
                    bad_box_example = sample.name + " " + field_info(f.key).name +
                                      ": box reads \"" + text + "\", value \"" + *v.value + "\"";
                }
            }
    }
    score.print(std::cout, "Text PDFs");
    const auto h = score.headers();
    EXPECT_GE(share(h.exact, h.total()), 98.0);
    EXPECT_LE(share(h.wrong, h.total()), 1.0);
    EXPECT_GE(share(score.vat_rows.exact, score.vat_rows.total()), 95.0);
    EXPECT_GT(boxes, 0);
    EXPECT_EQ(bad_boxes, 0) << bad_box_example;
}

// The layouts kept out of the rules' tuning (brands at the top with the legal name in the
// footer, number prefixes, currency signs before or after, labels in a table's header band,
// totals under a subtotal and a discount) are read about as well as the tuned ones; each group
// is reported on its own.
TEST(Accuracy, HeldOutLayoutsReadAboutAsWellAsTheTunedOnes) {
    Score tuned, held_out;
    for (int i = 0; i < 2 * static_cast<int>(corpus::styles().size()); ++i) {
        const auto sample = corpus::make_sample(kSeed + 5, i);
        auto result = extract(sample.pdf, sample.name);
        ASSERT_TRUE(result) << sample.name;
        tuned.add(sample.name, sample.truth, *result.value);
    }
    for (int i = 0; i < 3 * static_cast<int>(corpus::held_out_styles().size()); ++i) {
        const auto sample = corpus::make_held_out_sample(kSeed + 5, i);
        auto result = extract(sample.pdf, sample.name);
        ASSERT_TRUE(result) << sample.name;
        held_out.add(sample.name, sample.truth, *result.value);
    }
    tuned.print(std::cout, "Text PDFs, tuned layouts");
    held_out.print(std::cout, "Text PDFs, held-out layouts");
    const auto t = tuned.headers(), h = held_out.headers();
    EXPECT_GE(share(h.exact, h.total()), share(t.exact, t.total()) - 3.0);
    EXPECT_LE(share(h.wrong, h.total()), 1.0);
}

// Every layout once, in every language with that language's OCR data loaded, so that its labels
// and month names are proven on scans too.
TEST(Accuracy, ScansAt300DpiMeetTheBar) {
    Score score;
    for (int i = 0; i < static_cast<int>(corpus::styles().size()); ++i) {
        const auto sample = corpus::make_sample(kSeed + 1, i);
        if (sample.style->long_invoice)
            continue; // single pages here; long scans are benched
        corpus::ScanOptions o;
        o.angle_degrees = (i % 5 - 2) * 1.0; // up to 2° either way
        o.noise = i % 2 ? 6 : 0;
        o.jpeg_quality = 70 + i % 3 * 10;
        Options options;
        options.ocr_languages = corpus::locale_of(sample.style->language).ocr_languages;
        auto result = extract(corpus::scan(sample.pdf, o), sample.name + ".jpg", options);
        ASSERT_TRUE(result) << sample.name << ": " << result.failure->reason;
        EXPECT_EQ(result.value->recognition_type, "ocr");
        score.add(sample.name, sample.truth, *result.value);
    }
    score.print(std::cout, "Scans at 300 dpi");
    const auto h = score.headers();
    EXPECT_GE(share(h.exact, h.total()), 90.0);
    EXPECT_LE(share(h.wrong, h.total()), 3.0);
}

// OCR, and some printers, put a space beside the dash or slash of a number.
TEST(Accuracy, ANumberSpacedAtItsDashOrSlashIsReadWhole) {
    for (const auto& [printed, read] :
         {std::pair{"2026- 0042", "2026-0042"}, std::pair{"17 /2026", "17/2026"}}) {
        auto sample = corpus::make_sample(kSeed, 0);
        sample.invoice.number = printed;
        auto result = extract(corpus::draw_pdf(sample.invoice, *sample.style), "invoice.pdf");
        ASSERT_TRUE(result) << result.failure->reason;
        EXPECT_EQ(result.value->value(FieldKey::InvoiceNumber), std::optional<std::string>(read))
            << printed;
    }
}

// A phone's photo of the page, taken at an angle: what the engine cannot read with certainty it
// leaves empty rather than guessing.
TEST(Accuracy, PhotosAtAnAngleGuessNothing) {
    Score score;
    for (int i : {0, 2, 6, 9}) {
        const auto sample = corpus::make_sample(kSeed + 3, i);
        corpus::ScanOptions o;
        o.perspective = 0.06;
        o.noise = 4;
        auto result = extract(corpus::scan(sample.pdf, o), sample.name + ".jpg");
        ASSERT_TRUE(result) << sample.name << ": " << result.failure->reason;
        score.add(sample.name, sample.truth, *result.value);
    }
    score.print(std::cout, "Photos at an angle");
    const auto h = score.headers();
    EXPECT_GE(share(h.exact, h.total()), 85.0);
    EXPECT_LE(share(h.wrong, h.total()), 3.0);
}

// Where a value stands on a skewed scan: its box is where the text is on the image as stored,
// not on the straightened page the engine read.
TEST(Accuracy, BoxesOnASkewedScanStandOnItsText) {
    const auto sample = corpus::make_sample(kSeed + 1, 4);
    auto printed = extract(sample.pdf, sample.name + ".pdf");
    ASSERT_TRUE(printed) << printed.failure->reason;
    const auto middle = [](const std::string& image) {
        PixPtr pix(pixReadMem(reinterpret_cast<const l_uint8*>(image.data()), image.size()));
        return std::pair(pixGetWidth(pix.get()) / 2.0, pixGetHeight(pix.get()) / 2.0);
    };
    const auto [cx, cy] = middle(corpus::scan(sample.pdf, {}));
    for (double degrees : {-2.0, 0.0, 2.0}) {
        corpus::ScanOptions o;
        o.angle_degrees = degrees;
        const std::string image = corpus::scan(sample.pdf, o);
        auto scanned = extract(image, sample.name + ".jpg");
        ASSERT_TRUE(scanned) << scanned.failure->reason;
        // The scan turns the page about its middle into a canvas just large enough for it.
        const auto [ncx, ncy] = middle(image);
        const double rad = degrees * M_PI / 180.0;
        for (auto key : {FieldKey::TotalAmount, FieldKey::InvoiceDate, FieldKey::PaymentDueDate}) {
            const auto& truth = printed.value->field(key).values;
            const auto& found = scanned.value->field(key).values;
            if (truth.empty() || found.empty() || !found[0].box.located())
                continue;
            const Box& t = truth[0].box;
            const double dx = t.x + t.width / 2.0 - cx, dy = t.y + t.height / 2.0 - cy;
            const double want_x = ncx + dx * std::cos(rad) - dy * std::sin(rad);
            const double want_y = ncy + dx * std::sin(rad) + dy * std::cos(rad);
            const Box& b = found[0].box;
            EXPECT_NEAR(b.x + b.width / 2.0, want_x, 15) << degrees << "° " << field_info(key).name;
            EXPECT_NEAR(b.y + b.height / 2.0, want_y, 15)
                << degrees << "° " << field_info(key).name;
        }
    }
}

// A page scanned on its side or upside down is read upright, and its boxes stand on the text of
// the page as it was stored.
TEST(Accuracy, APageOnItsSideOrUpsideDownIsReadUpright) {
    const auto sample = corpus::make_sample(kSeed + 1, 4);
    auto printed = extract(sample.pdf, sample.name + ".pdf");
    ASSERT_TRUE(printed) << printed.failure->reason;
    const std::string upright = corpus::scan(sample.pdf, {});
    PixPtr page(pixReadMem(reinterpret_cast<const l_uint8*>(upright.data()), upright.size()));
    ASSERT_TRUE(page);
    const double w = pixGetWidth(page.get()), h = pixGetHeight(page.get());
    for (int turns : {1, 2, 3}) {
        PixPtr turned(pixRotateOrth(page.get(), turns)); // clockwise
        l_uint8* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(pixWriteMemPng(&data, &size, turned.get(), 0), 0);
        const std::string png(reinterpret_cast<char*>(data), size);
        lept_free(data);
        auto scanned = extract(png, sample.name + ".png");
        ASSERT_TRUE(scanned) << scanned.failure->reason;
        for (auto key : {FieldKey::TotalAmount, FieldKey::InvoiceDate}) {
            const auto name = std::to_string(turns) + " turns, " + field_info(key).name;
            EXPECT_EQ(scanned.value->value(key), sample.truth.fields.at(key)) << name;
            const auto& found = scanned.value->field(key).values;
            const auto& truth = printed.value->field(key).values;
            if (found.empty() || truth.empty())
                continue;
            const double x = truth[0].box.x + truth[0].box.width / 2.0;
            const double y = truth[0].box.y + truth[0].box.height / 2.0;
            const std::pair<double, double> want = turns == 1   ? std::pair(h - y, x)
                                                   : turns == 2 ? std::pair(w - x, h - y)
                                                                : std::pair(y, w - x);
            const Box& b = found[0].box;
            EXPECT_NEAR(b.x + b.width / 2.0, want.first, 15) << name;
            EXPECT_NEAR(b.y + b.height / 2.0, want.second, 15) << name;
        }
    }
}

} // namespace
} // namespace korvel

namespace korvel {
namespace {

using namespace extraction;

TEST(Scans, EveryFrameOfATiffIsAPage) {
    const auto sample = corpus::make_sample(kSeed + 2, 10); // a multi-page layout
    auto pdf = PdfReader::open(sample.pdf, {});
    ASSERT_TRUE(pdf);
    const auto& reader = **pdf.value;
    ASSERT_GT(reader.page_count(), 1);
    Pixa* frames = pixaCreate(reader.page_count());
    for (int i = 0; i < reader.page_count(); ++i) {
        PixPtr page = reader.render(i);
        pixaAddPix(frames, page.get(), L_COPY);
    }
    const std::string path = ::testing::TempDir() + "/korvel-frames.tif";
    ASSERT_EQ(pixaWriteMultipageTiff(path.c_str(), frames), 0);
    pixaDestroy(&frames);
    std::ifstream in(path, std::ios::binary);
    const std::string tiff((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());

    auto result = extract(tiff, "scan.tif");
    ASSERT_TRUE(result) << result.failure->reason;
    EXPECT_EQ(result.value->page_count, reader.page_count());
    // The totals stand on the last page.
    EXPECT_EQ(result.value->value(FieldKey::TotalAmount),
              sample.truth.fields.at(FieldKey::TotalAmount));
    EXPECT_EQ(result.value->field(FieldKey::TotalAmount).values.at(0).box.page,
              reader.page_count() - 1);
}

} // namespace
} // namespace korvel
