// The worker pool: hostile files fail with a reason inside the limits, and a dead or hung
// worker is replaced while the caller carries on.
#include "pdf_tools.h"
#include "pool.h"
#include "sample.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

namespace korvel {
namespace {

using namespace extraction;
using namespace std::chrono_literals;

// Options every test starts from: the worker binary from the build and a single worker. With one
// worker, worker_pids gives each test one process to kill, compare or find gone.
PoolOptions pool_options() {
    PoolOptions o;
    o.worker_binary = KORVEL_EXTRACT_BINARY;
    o.workers = 1;
    return o;
}

// Compresses with zlib's compress2 at level 9 into a buffer of compressBound size, then trims the
// string to the length compress2 wrote back through size.
std::string deflate(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
    out.resize(size);
    return out;
}

// An A4 page whose only content is a grey image of side x side pixels: a few hundred
// kilobytes that inflate to side squared bytes.
std::string image_bomb(int side) {
    // The cast makes side * side a size_t product. For the 15000 used below that is 225000000
    // bytes of 0xff, which compress to a small stream.
    const auto stream = deflate(std::string(static_cast<size_t>(side) * side, '\xff'));
    // The image stream declares its Width, Height and FlateDecode filter, and the page's content
    // stream draws it across the whole page, so its full size shows only once it is inflated.
    return corpus::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im 4 "
        "0 R >> >> /Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
            std::to_string(side) +
            " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length " +
            std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Length 30 >>\nstream\nq 595 0 0 842 0 0 cm /Im Do Q\nendstream",
    });
}

// Builds count empty pages as objects 3 onward, each a square width_points on a side. At 72 points
// to the inch, 200 * 72 makes a page 200 inches across.
std::string pages_pdf(int count, int width_points) {
    std::string kids;
    for (int i = 0; i < count; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                         std::to_string(count) + " >>"};
    for (int i = 0; i < count; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                          std::to_string(width_points) + " " + std::to_string(width_points) +
                          "] >>");
    return corpus::raw_pdf(objects);
}

// One page carries a key whose value is 200000 opening brackets followed by as many closing ones,
// which is arrays nested 200000 deep.
std::string deeply_nested() {
    return corpus::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Deep " +
                                std::string(200000, '[') + std::string(200000, ']') + " >>"});
}

std::string tiny_png_claiming(int width, int height) {
    // Signature and an IHDR chunk; the size alone must refuse it before any decoding.
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr = "IHDR";
    // Width and then height are written as four bytes each, most significant first, as the IHDR
    // chunk lays them out.
    for (int v : {width, height})
        for (int shift : {24, 16, 8, 0})
            ihdr += static_cast<char>((v >> shift) & 0xff);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    // The PNG CRC covers the chunk type and its data but not the length, so it is computed over
    // ihdr alone and appended after it.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), ihdr.size());
    png += std::string("\x00\x00\x00\x0d", 4) + ihdr;
    for (int shift : {24, 16, 8, 0})
        png += static_cast<char>((crc >> shift) & 0xff);
    return png + std::string(64, '\0');
}

// One hostile input: a name for messages, the bytes given to the pool, and the failure kind it
// must end with.
struct Hostile {
    const char* name;
    std::string bytes;
    FailureKind kind;
};

TEST(ExtractionPool, HostileFilesFailWithAReasonAndThePoolCarriesOn) {
    auto o = pool_options();
    // std::size_t{400} << 20 is 400 MiB, that is 419430400 bytes.
    o.memory_limit = std::size_t{400} << 20;
    ExtractionPool pool(o);
    const auto sample = corpus::make_sample(3, 0);
    const std::vector<Hostile> cases{
        {"not a document", "just some text", FailureKind::Unsupported},
        {"truncated PDF", sample.pdf.substr(0, 300), FailureKind::Corrupt},
        {"encrypted PDF", corpus::encrypt(sample.pdf, "secret"), FailureKind::Encrypted},
        {"page of 200 x 200 inches", pages_pdf(1, 200 * 72), FailureKind::TooLarge},
        {"600 pages", pages_pdf(600, 595), FailureKind::TooLarge},
        {"PNG claiming 100000 x 100000 pixels", tiny_png_claiming(100000, 100000),
         FailureKind::TooLarge},
        {"image that inflates to 225 MB", image_bomb(15000), FailureKind::TooLarge},
    };
    // All cases share one pool, so after each failure the pool must still answer the next file.
    // Each failure must carry its expected kind and a non-empty reason.
    for (const auto& c : cases) {
        auto r = pool.extract(c.bytes, c.name);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.failure->kind, c.kind) << c.name << ": " << r.failure->reason;
        EXPECT_FALSE(r.failure->reason.empty()) << c.name;
    }
    // Deep nesting either reads as an empty page or fails; it must not take the worker down
    // unnoticed.
    auto nested = pool.extract(deeply_nested(), "nested.pdf");
    // Only a failure is checked here; a successful read of the nested file passes as it is.
    if (!nested)
        EXPECT_FALSE(nested.failure->reason.empty());

    // A good sample read after all the hostile files shows the pool still extracts, and its
    // invoice number must match the sample's truth.
    auto good = pool.extract(sample.pdf, sample.name);
    ASSERT_TRUE(good) << good.failure->reason;
    EXPECT_EQ(good.value->value(FieldKey::InvoiceNumber),
              sample.truth.fields.at(FieldKey::InvoiceNumber));
}

TEST(ExtractionPool, AKilledWorkerFailsItsDocumentAndIsReplaced) {
    ExtractionPool pool(pool_options());
    const auto sample = corpus::make_sample(4, 1);
    ASSERT_TRUE(pool.extract(sample.pdf, sample.name));
    // The pids are taken after a first extraction has succeeded, so a worker is running to be
    // killed.
    const auto pids = pool.worker_pids();
    ASSERT_EQ(pids.size(), 1u);

    const auto scan = corpus::scan(sample.pdf, {});
    // The scan runs on another thread so this one can kill the worker in the middle of the read.
    // The 300 ms sleep relies on the OCR lasting longer than that.
    auto pending = std::async(std::launch::async, [&] { return pool.extract(scan, "scan.jpg"); });
    std::this_thread::sleep_for(300ms); // the worker is reading the scan now
    ::kill(pids[0], SIGKILL);
    // The caller gets back a Crashed failure for the killed read rather than waiting on a worker
    // that is gone.
    auto killed = pending.get();
    ASSERT_FALSE(killed);
    EXPECT_EQ(killed.failure->kind, FailureKind::Crashed);

    // The new worker reads the same scan within the default limits.
    auto again = pool.extract(scan, "scan.jpg");
    ASSERT_TRUE(again) << again.failure->reason;
    EXPECT_EQ(again.value->recognition_type, "ocr");
    ASSERT_EQ(pool.worker_pids().size(), 1u);
    // A different pid shows the worker was replaced rather than reused.
    EXPECT_NE(pool.worker_pids()[0], pids[0]);
}

TEST(ExtractionPool, AWorkerPastTheTimeLimitIsStopped) {
    auto o = pool_options();
    // The test relies on OCR of a scan taking longer than 200 ms. Once the limit stops the worker,
    // worker_pids must be empty at that point.
    o.time_limit = 200ms;
    ExtractionPool pool(o);
    const auto sample = corpus::make_sample(5, 2);
    auto slow = pool.extract(corpus::scan(sample.pdf, {}), "scan.jpg");
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.failure->kind, FailureKind::TimeLimit);
    EXPECT_TRUE(pool.worker_pids().empty());
}

TEST(ExtractionPool, AWorkerReachesNoNetworkAndWritesNoFile) {
    // The process id in the folder name keeps concurrent runs of this test from sharing one
    // folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("korvel-sandbox-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // A file with known text. After the worker runs it must still hold that text, and it must be
    // the folder's only entry.
    std::ofstream(folder / "present") << "as it was";
    auto o = pool_options();
    o.worker_binary = KORVEL_HOSTILE_WORKER_BINARY;
    ExtractionPool pool(o);
    // With the hostile worker binary, viewable_pdf's answer is parsed as JSON that maps each
    // attempted action to an error number.
    auto report = pool.viewable_pdf(folder.string());
    ASSERT_TRUE(report) << report.failure->reason;
    const auto attempts = nlohmann::json::parse(*report.value);
    for (const char* attempt :
         {"inet_socket", "inet6_socket", "unix_socket", "create_file", "open_for_writing",
          "open_for_appending", "truncate", "make_folder", "remove", "rename", "fopen_append"}) {
        // value(attempt, -1) gives -1 for a missing key, so an attempt left out of the report
        // fails the check instead of passing.
        EXPECT_EQ(attempts.value(attempt, -1), EACCES) << attempt;
    }
    // Reading stays allowed: read_file must report 0.
    EXPECT_EQ(attempts.value("read_file", -1), 0);
    std::ifstream present(folder / "present");
    std::string text;
    std::getline(present, text);
    EXPECT_EQ(text, "as it was");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    std::filesystem::remove_all(folder);
}

TEST(ExtractionPool, AnAnswerOverTheLimitFailsAndTheWorkerIsReplaced) {
    auto o = pool_options();
    o.worker_binary = KORVEL_HOSTILE_WORKER_BINARY;
    ExtractionPool pool(o);
    // With the hostile worker, merging two minimal PDFs returns an answer over the size limit. The
    // pool reports it as Crashed with a reason that names 64 MiB, and it keeps no worker.
    auto merged = pool.merge_pdfs({"%PDF-1.4", "%PDF-1.4"});
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.failure->kind, FailureKind::Crashed);
    EXPECT_NE(merged.failure->reason.find("more than 64 MiB"), std::string::npos)
        << merged.failure->reason;
    EXPECT_TRUE(pool.worker_pids().empty());
}

TEST(ExtractionPool, BatchesComeBackInParts) {
    ExtractionPool pool(pool_options());
    const auto a = corpus::make_sample(6, 0), b = corpus::make_sample(6, 3);
    // The two samples are drawn into one PDF, one invoice after the other.
    const auto pdf = corpus::draw_pdf({{a.invoice, *a.style}, {b.invoice, *b.style}});
    auto parts = pool.extract_batch(pdf, "batch.pdf");
    ASSERT_TRUE(parts) << parts.failure->reason;
    ASSERT_EQ(parts.value->size(), 2u);
    // The second part starts at page index 1, so first_page counts from 0, and its total must
    // match the second sample's truth.
    EXPECT_EQ((*parts.value)[1].first_page, 1);
    EXPECT_EQ((*parts.value)[1].result.value(FieldKey::TotalAmount),
              b.truth.fields.at(FieldKey::TotalAmount));
}

} // namespace
} // namespace korvel
