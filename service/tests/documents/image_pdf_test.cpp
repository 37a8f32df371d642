/*
 * Tests image_to_pdf by rendering its output back with poppler: each image, or each TIFF frame,
 * must become one page sized pixels × 72 / dpi points, red on the left and blue on the right as
 * the fixtures draw it. Further tests check that JPEG data is embedded as it was and that
 * transparent pixels show as white. open keeps a poppler document over the caller's string,
 * colour_at samples one rendered pixel and near_colour allows for compression and colour
 * conversion.
 */
#include "documents/file_type.h"
#include "documents/image_pdf.h"
#include "fixtures.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>

using korvel::documents::FileKind;
using korvel::documents::identify_file;
using korvel::documents::image_to_pdf;
namespace fixtures = korvel::testing;

namespace {

// poppler reads `pdf` in place: it must outlive the document.
std::unique_ptr<poppler::document> open(const std::string& pdf) {
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    if (!document) {
        throw std::runtime_error("poppler cannot read the PDF");
    }
    return document;
}

// Colour at a point of the page rendered at 72 dpi, as 0xRRGGBB.
unsigned colour_at(const poppler::page& page, double x_fraction, double y_fraction) {
    poppler::page_renderer renderer;
    // At 72 dpi one rendered pixel is one point, so a 144 x 72 pt page renders as 144 x 72 pixels.
    const poppler::image image = renderer.render_page(&page, 72, 72);
    // Fractions become pixel indexes by truncation; 0.25 on a 144-pixel-wide render gives column
    // 36.
    const int x = static_cast<int>(image.width() * x_fraction);
    const int y = static_cast<int>(image.height() * y_fraction);
    const auto* row = reinterpret_cast<const unsigned char*>(image.const_data()) +
                      static_cast<std::ptrdiff_t>(y) * image.bytes_per_row();
    const unsigned char* pixel = row + 4 * x;  // BGRA
    return (unsigned(pixel[2]) << 16) | (unsigned(pixel[1]) << 8) | pixel[0];
}

// Each channel may differ by at most 40 of 255; 0xF01010 still counts as red, with differences of
// 15, 16 and 16.
bool near_colour(unsigned actual, unsigned expected) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 40) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(ImageToPdf, OnePagePerImageSizedByItsResolution) {
    // 600 px at 300 dpi and 300 px at 150 dpi both give 144 pt. A PNG with no resolution counts as
    // 300 dpi, so 300 x 600 px gives 72 x 144 pt; each TIFF frame is sized alone, 150 x 600 at 300
    // dpi giving 36 x 144.
    const struct {
        const char* name;
        std::string image;
        FileKind kind;
        std::vector<std::pair<double, double>> pages_pt;
    } cases[] = {
        {"png at 300 dpi", fixtures::image_file(IFF_PNG, 600, 300, 300), FileKind::Png, {{144, 72}}},
        {"jpeg at 150 dpi", fixtures::image_file(IFF_JFIF_JPEG, 300, 150, 150), FileKind::Jpeg,
         {{144, 72}}},
        {"bmp at 72 dpi", fixtures::image_file(IFF_BMP, 144, 72, 72), FileKind::Bmp, {{144, 72}}},
        {"png without a resolution counts as 300 dpi", fixtures::image_file(IFF_PNG, 300, 600, 0),
         FileKind::Png, {{72, 144}}},
        {"tiff frames keep their own sizes",
         fixtures::multipage_tiff({{600, 300}, {300, 300}, {150, 600}}, 300), FileKind::Tiff,
         {{144, 72}, {72, 72}, {36, 144}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = image_to_pdf(c.image, c.kind);
        // The output is fed back through identify_file, which must see it as a PDF.
        EXPECT_EQ(identify_file(pdf).kind, FileKind::Pdf);
        const auto document = open(pdf);
        ASSERT_EQ(document->pages(), static_cast<int>(c.pages_pt.size()));
        for (int i = 0; i < document->pages(); ++i) {
            std::unique_ptr<poppler::page> page(document->create_page(i));
            const auto box = page->page_rect(poppler::media_box);
            // The 0.5 pt tolerance covers rounding of the computed page size.
            EXPECT_NEAR(box.width(), c.pages_pt[i].first, 0.5) << "page " << i;
            EXPECT_NEAR(box.height(), c.pages_pt[i].second, 0.5) << "page " << i;
            // The fixture is red on the left and blue on the right.
            EXPECT_TRUE(near_colour(colour_at(*page, 0.25, 0.5), 0xFF0000)) << std::hex << colour_at(*page, 0.25, 0.5);
            EXPECT_TRUE(near_colour(colour_at(*page, 0.75, 0.5), 0x0000FF)) << std::hex << colour_at(*page, 0.75, 0.5);
        }
    }
}

TEST(ImageToPdf, JpegDataIsEmbeddedUnchanged) {
    const std::string jpeg = fixtures::image_file(IFF_JFIF_JPEG, 400, 200, 200);
    const std::string pdf = image_to_pdf(jpeg, FileKind::Jpeg);
    // JPEG data kept without re-encoding sits under the DCTDecode filter, and its first 200 bytes
    // appear verbatim inside the PDF.
    EXPECT_NE(pdf.find("/DCTDecode"), std::string::npos);
    EXPECT_NE(pdf.find(jpeg.substr(0, 200)), std::string::npos);
}

TEST(ImageToPdf, TransparentAreasBecomeWhitePaper) {
    PIX* pix = pixCreate(100, 100, 32);
    // With four samples per pixel leptonica writes the alpha channel into the PNG; as plain RGB
    // the clear half would come out black.
    pixSetSpp(pix, 4);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            l_uint32 value = 0;
            composeRGBAPixel(0, 0, 0, x < 50 ? 255 : 0, &value);  // left opaque black, right clear
            pixSetPixel(pix, x, y, value);
        }
    }
    l_uint8* data = nullptr;
    size_t size = 0;
    pixWriteMem(&data, &size, pix, IFF_PNG);
    pixDestroy(&pix);
    const std::string png(reinterpret_cast<const char*>(data), size);
    lept_free(data);

    const std::string pdf = image_to_pdf(png, FileKind::Png);  // poppler reads it in place
    const auto document = open(pdf);
    std::unique_ptr<poppler::page> page(document->create_page(0));
    // Clear pixels must be laid onto white instead of showing their stored black.
    EXPECT_TRUE(near_colour(colour_at(*page, 0.25, 0.5), 0x000000));
    EXPECT_TRUE(near_colour(colour_at(*page, 0.75, 0.5), 0xFFFFFF));
}
