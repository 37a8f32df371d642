// Work on received files besides extraction, done in the pool's workers: hostile files end in a
// refusal with its reason within the worker's limits, and the files made come back whole.
#include "hostile_files.h"
#include "pool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace korvel {
namespace {

using namespace extraction;
using namespace std::chrono_literals;
using documents::FileKind;

// A pool whose time limit would turn any slow job into a TimeLimit failure.
ExtractionPool& pool() {
    // One pool is built on first use and shared by every test here. It has a single worker, a
    // 10-second limit and 512 MiB of memory (512 << 20 bytes).
    static ExtractionPool shared([] {
        PoolOptions o;
        o.worker_binary = KORVEL_EXTRACT_BINARY;
        o.workers = 1;
        o.time_limit = 10s;
        o.memory_limit = std::size_t{512} << 20;
        return o;
    }());
    return shared;
}

std::string sample_eslog() {
    // Reads the whole file whose path is fixed at build time. An unreadable file yields an empty
    // string.
    std::ifstream in(KORVEL_ESLOG_SAMPLE);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Records a failed inspection as a test failure, then returns -1 so the caller's page check fails
// instead of dereferencing an empty value.
int pages_of(const std::string& pdf) {
    auto type = pool().inspect(pdf);
    EXPECT_TRUE(type) << type.failure->reason;
    return type ? type.value->pages : -1;
}

// Cases with no failure must be accepted with their page count. The others must be refused with
// the given kind and a reason containing the given phrase. pages is unused for them.
TEST(DocumentJobs, InspectionReadsKindAndPagesAndRefusesWhatClaimsTooMuch) {
    const struct {
        const char* name;
        std::string bytes;
        std::optional<FailureKind> failure; // none: accepted
        std::string reason_part;
        int pages;
    } cases[] = {
        {"three-frame TIFF", testing::tiff_frames(3, 200, 100), {}, "", 3},
        {"500 frames within the pixel budget", testing::tiff_frames(500, 200, 100), {}, "", 500},
        {"501 frames", testing::tiff_frames(501, 20, 10), FailureKind::TooLarge, "500 pages", 0},
        {"500 frames of A4 at 300 dpi", testing::tiff_frames(500, 2480, 3508),
         FailureKind::TooLarge, "too many pixels", 0},
        {"size tags stated twice", testing::tiff_with_doubled_size_tags(20000),
         FailureKind::Corrupt, "twice", 0},
        {"size tags stated twice, the first small", testing::tiff_with_doubled_size_tags(50),
         FailureKind::Corrupt, "twice", 0},
        {"two-page PDF", testing::pdf_listing_one_page(2), {}, "", 2},
        {"200 000 pages", testing::pdf_listing_one_page(200000), FailureKind::TooLarge,
         "more than 500 pages", 0},
        {"text", "just some text", FailureKind::Unsupported, "Accepted types", 0},
    };
    // The trace puts the case's name into every failure message inside this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto type = pool().inspect(c.bytes);
        if (!c.failure) {
            ASSERT_TRUE(type) << type.failure->reason;
            EXPECT_EQ(type.value->pages, c.pages);
            continue;
        }
        // A hostile case that is accepted ends the test here, before failure is read from a
        // successful outcome.
        ASSERT_FALSE(type);
        EXPECT_EQ(type.failure->kind, *c.failure) << type.failure->reason;
        EXPECT_NE(type.failure->reason.find(c.reason_part), std::string::npos)
            << type.failure->reason;
    }
}

// A three-frame TIFF must come back as a three-page PDF, checked by inspecting it in the same
// pool. A PDF given as the image is refused as unsupported.
TEST(DocumentJobs, ImagesBecomeViewablePdfsAndHostileImagesAreRefused) {
    const auto pdf = pool().viewable_pdf(testing::tiff_frames(3, 300, 200));
    ASSERT_TRUE(pdf) << pdf.failure->reason;
    EXPECT_EQ(pages_of(*pdf.value), 3);

    const auto doubled = pool().viewable_pdf(testing::tiff_with_doubled_size_tags(20000));
    ASSERT_FALSE(doubled);
    EXPECT_EQ(doubled.failure->kind, FailureKind::Corrupt);
    const auto not_image = pool().viewable_pdf(testing::pdf_listing_one_page(1));
    ASSERT_FALSE(not_image);
    EXPECT_EQ(not_image.failure->kind, FailureKind::Unsupported);
}

TEST(DocumentJobs, AnInvoicePageWithAMegabyteOfTextIsDrawnWithinTheLimit) {
    // One mebibyte of a single wide letter.
    const std::string long_text(1 << 20, 'W');
    const nlohmann::json details{
        {"fields",
         {{{"name", "invoice_number"}, {"values", {{{"value", long_text}}}}},
          {{"name", "supplier_name"}, {"values", {{{"value", "Dobavitelj d.o.o."}}}}}}},
        {"line_items", {{{{"name", "description"}, {"values", {{{"value", long_text}}}}}}}}};
    const auto page = pool().invoice_page(details);
    ASSERT_TRUE(page) << page.failure->reason;
    // However long the text, the drawn invoice page must stay a single page.
    EXPECT_EQ(pages_of(*page.value), 1);

    const auto unread = pool().unread_invoice_page(
        testing::eslog_with_long_text(sample_eslog(), 1 << 20), "long.xml");
    ASSERT_TRUE(unread) << unread.failure->reason;
    EXPECT_GE(pages_of(*unread.value), 1);
}

TEST(DocumentJobs, PdfsAreCutAndMergedInTheWorker) {
    const std::string five = testing::pdf_listing_one_page(5);
    // Ranges are zero-based and inclusive, so {1, 3} yields three pages, as checked below.
    const auto parts = pool().cut_pdf(five, {{0, 0}, {1, 3}, {4, 4}});
    ASSERT_TRUE(parts) << parts.failure->reason;
    ASSERT_EQ(parts.value->size(), 3u);
    EXPECT_EQ(pages_of((*parts.value)[0]), 1);
    EXPECT_EQ(pages_of((*parts.value)[1]), 3);
    EXPECT_EQ(pages_of((*parts.value)[2]), 1);

    // The three-page middle part plus a two-page PDF give five pages.
    const auto merged = pool().merge_pdfs({(*parts.value)[1], testing::pdf_listing_one_page(2)});
    ASSERT_TRUE(merged) << merged.failure->reason;
    EXPECT_EQ(pages_of(*merged.value), 5);

    const struct {
        const char* name;
        Outcome<std::string> outcome;
    } refused[] = {
        {"range past the end",
         [&] {
             // Page 5 is past the last index of a five-page PDF. A success is turned into an
             // Outcome<std::string> with an empty value only so that both cases fit one table.
             auto cut = pool().cut_pdf(five, {{3, 5}});
             return cut ? Outcome<std::string>::ok("") : Outcome<std::string>{{}, cut.failure};
         }()},
        {"broken PDF among the merged", pool().merge_pdfs({five, five.substr(0, 40)})},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.outcome);
        EXPECT_EQ(c.outcome.failure->kind, FailureKind::Corrupt);
        EXPECT_FALSE(c.outcome.failure->reason.empty());
    }
}

} // namespace
} // namespace korvel
