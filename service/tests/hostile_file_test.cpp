// Hostile files at the service's door: each ends as a refusal with its reason or as a failed
// extraction within its bound, the service's memory stays where it was, and another tenant's
// writes go on while a large batch is cut and recorded.
#include "documents/fixtures.h"
#include "sample.h"
#include "support/hostile_files.h"
#include "support/process_memory.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using korvel::testing::Answer;
using korvel::testing::resident_kib;
using korvel::testing::TestServer;
using nlohmann::json;
namespace fixtures = korvel::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Reads the whole e-SLOG sample named by KORVEL_ESLOG_SAMPLE into a string, used as the base for
// the long-text case.
std::string sample_eslog() {
    std::ifstream in(KORVEL_ESLOG_SAMPLE);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Twelve one-page invoices of different suppliers in one PDF, for a batch that is cut in parts.
std::string twelve_invoices() {
    std::vector<std::pair<korvel::corpus::Invoice, korvel::corpus::Style>> invoices;
    for (int i = 0; i < 12; ++i) {
        // The first argument runs from 40 to 51, giving twelve different invoices; the second
        // alternates between 0 and 1.
        auto sample = korvel::corpus::make_sample(40 + i, i % 2);
        invoices.emplace_back(sample.invoice, *sample.style);
    }
    return korvel::corpus::draw_pdf(invoices);
}

// One hostile submission and what must follow it; for refusals (answer other than 201) only
// reason_part and answered are checked, so settled is 0s there.
struct Hostile {
    const char* name;
    std::string bytes;
    std::string file_name;
    bool batch;
    int answer;               // the submission's status
    std::string reason_part;  // in a refusal's message
    Clock::duration answered; // bound on the submission's answer
    Clock::duration settled;  // bound on the processing after it
    bool other_tenant_writes; // while it is processed
};

class HostileFileTest : public ::testing::Test {
protected:
    // Not shared: each test gets its own server, so memory readings and queues start fresh.
    TestServer server;
    std::string user = server.id_token("bu.user");
    std::string admin = server.id_token("tenant.admin");
    std::string other_admin = server.id_token("second.admin");

    // Returns the first unit whose JSON contains part; an empty part therefore matches the first
    // unit, and no match gives "", which the test asserts against.
    std::string unit_of(const std::string& token, const std::string& part) {
        const json listed = server.api("GET", "business-units", token).body;
        for (const auto& unit : listed["results"]) {
            if (unit.dump().find(part) != std::string::npos) {
                return unit["aggregate_id"];
            }
        }
        return "";
    }

    // Batches post under "file" to the batch endpoint; single files post under "base64file" to
    // process-invoice.
    Answer submit(const Hostile& c, const std::string& unit) {
        const json body{{c.batch ? "file" : "base64file", fixtures::base64(c.bytes)},
                        {"file_name", c.file_name},
                        {"business_unit_id", unit}};
        return server.api("POST", c.batch ? "v1/batch/process-document" : "v1/process-invoice",
                          user, body);
    }

    // True while any invoice with this file name is CREATED or EXTRACTION_IN_PROGRESS; limit=1000
    // lets every part of a cut batch be listed.
    bool processing(const std::string& file_name) {
        const auto listed =
            server.api("GET", "received-invoices?limit=1000&file_name=" + file_name, user).body;
        return std::any_of(listed["results"].begin(), listed["results"].end(), [](const json& i) {
            return i["status"] == "CREATED" || i["status"] == "EXTRACTION_IN_PROGRESS";
        });
    }
};

TEST_F(HostileFileTest, EachEndsWithinItsBoundAndNothingElseWaits) {
    const std::string unit = unit_of(admin, "demo-eslog@");
    const std::string other_unit = unit_of(other_admin, "");
    ASSERT_FALSE(unit.empty());
    ASSERT_FALSE(other_unit.empty());
    // The workers are started, as in a service that has been running.
    ASSERT_EQ(submit({"warm-up", fixtures::text_pdf({"Warm-up"}), "warm.pdf", false, 201, "", 60s,
                      60s, false},
                     unit)
                  .status,
              201);
    // Waits for the warm-up so its processing doesn't overlap the measured cases.
    server.app().services().received_invoices->wait_until_processed();

    // For the 500-frame TIFF: 2480 × 3508 = 8 699 840 pixels a frame, times 500 = 4 349 920 000
    // pixels, refused as too many pixels.
    const Hostile cases[] = {
        {"TIFF whose size tags appear twice", fixtures::tiff_with_doubled_size_tags(20000),
         "twice.tif", false, 400, "twice", 5s, 0s, false},
        {"legal 500-frame TIFF of A4 at 300 dpi", fixtures::tiff_frames(500, 2480, 3508),
         "frames.tif", false, 413, "too many pixels", 1s, 0s, false},
        {"200 000-page PDF", fixtures::pdf_listing_one_page(200000), "pages.pdf", false, 413,
         "more than 500 pages", 1s, 0s, false},
        {"e-SLOG with a 1 MB text line", fixtures::eslog_with_long_text(sample_eslog(), 1 << 20),
         "long.xml", false, 201, "", 5s, 30s, false},
        {"12-page batch", twelve_invoices(), "twelve.pdf", true, 201, "", 5s, 60s, true},
    };
    // Measured once the files are made: what grows from here is the service's.
    const long before = resident_kib();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before submitting, so both the answer bound and the settled bound count from the
        // submission.
        const auto start = Clock::now();
        const auto answer = submit(c, unit);
        EXPECT_LT(Clock::now() - start, c.answered);
        ASSERT_EQ(answer.status, c.answer) << answer.text;
        if (c.answer != 201) {
            EXPECT_NE(answer.body.value("message", "").find(c.reason_part), std::string::npos)
                << answer.text;
            continue;
        }
        // The other tenant's writes run only for the batch case; writes and slowest_write are
        // shared with the thread by reference and read only after join.
        std::atomic<bool> done{false};
        Clock::duration slowest_write{};
        int writes = 0;
        std::thread other_tenant;
        if (c.other_tenant_writes) {
            // Renames the other tenant's unit about every 20 ms, keeping the slowest round trip,
            // until the polling loop below sets done.
            other_tenant = std::thread([&] {
                while (!done) {
                    const auto sent = Clock::now();
                    const auto renamed =
                        server.api("PATCH", "business-units/" + other_unit, other_admin,
                                   json{{"name", "Other " + std::to_string(writes)}});
                    slowest_write = std::max(slowest_write, Clock::now() - sent);
                    EXPECT_EQ(renamed.status, 200) << renamed.text;
                    ++writes;
                    std::this_thread::sleep_for(20ms);
                }
            });
        }
        while (processing(c.file_name) && Clock::now() - start < c.settled) {
            std::this_thread::sleep_for(50ms);
        }
        done = true;
        if (other_tenant.joinable()) {
            other_tenant.join();
            EXPECT_GT(writes, 0);
            // Each write of the other tenant must answer within 100 ms while the batch is cut and
            // recorded.
            EXPECT_LT(slowest_write, 100ms);
        }
        EXPECT_FALSE(processing(c.file_name)) << "still processing";
        const auto listed =
            server.api("GET", "received-invoices?limit=1000&file_name=" + c.file_name, user).body;
        ASSERT_FALSE(listed["results"].empty());
        for (const auto& invoice : listed["results"]) {
            const json full =
                server
                    .api("GET", "received-invoices/" + invoice["aggregate_id"].get<std::string>(),
                         user)
                    .body;
            // Every recorded invoice must end in review or as a failed extraction, and keep a file
            // to show.
            EXPECT_TRUE(full["status"] == "WAITING_REVIEW" || full["status"] == "EXTRACTION_FAILED")
                << full["status"];
            EXPECT_TRUE(full["file"].is_string()) << "no page to look at";
        }
        if (c.batch) {
            EXPECT_GT(listed["results"].size(), 1u) << "the batch was not cut";
        }
    }
    // 100 × 1024 KiB, so the service may grow by at most 100 MiB over all the cases together.
    EXPECT_LT(resident_kib() - before, 100 * 1024);
}

} // namespace
