/*
 * Starts the service on an empty data folder and drives it from two threads: one submits up to 40
 * PDFs and the other confirms them once they reach review. The main thread kills the process hard
 * after at least three confirms have landed, or after about 20 seconds. It then restarts the
 * service on the same folder and checks what survived. Both threads share the `submitted` and
 * `confirmed` lists under one mutex. After the restart every acknowledged submission must exist,
 * every acknowledged confirm must read CONFIRMED, and each record's status and version must match
 * its last event.
 */
#include "documents/fixtures.h"
#include "support/service_process.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

using korvel::testing::base64;
using korvel::testing::ServiceProcess;
using nlohmann::json;

namespace {

// Small authenticated client that puts /api/ in front of each path and sends the bearer token on
// every call. Each thread below builds its own instance rather than sharing one.
class Api {
public:
    Api(int port, std::string token) : client_("127.0.0.1", port), token_(std::move(token)) {
        // Thirty seconds lets a slow answer arrive. When the server is killed the call returns an
        // empty Result instead, and the loops take that as their signal to stop.
        client_.set_read_timeout(30);
    }
    httplib::Result get(const std::string& path) {
        return client_.Get("/api/" + path, {{"Authorization", "Bearer " + token_}});
    }
    httplib::Result post(const std::string& path, const json& body) {
        return client_.Post("/api/" + path, {{"Authorization", "Bearer " + token_}}, body.dump(),
                            "application/json");
    }

private:
    httplib::Client client_;
    std::string token_;
};

// Smallest confirm body the test needs: four fields with page_number -1, and no VAT rates or line
// items. The invoice number is built from the caller's index, so index 3 gives K-3 and no two
// documents share a number.
json confirm_body(const std::string& id, int number) {
    auto field = [](const std::string& name, const std::string& value) {
        return json{{"name", name},
                    {"value", json::array({{{"value", value}, {"page_number", -1}}})}};
    };
    return {{"received_invoice_id", id},
            {"details",
             {{"fields",
               {field("supplier_vat_id", "SI11223344"),
                field("invoice_number", "K-" + std::to_string(number)),
                field("invoice_date", "2025-01-10"), field("total_amount", "10.00")}},
              {"vat_rates", json::array()},
              {"line_items", json::array()}}}};
}

} // namespace

TEST(ReceivedInvoiceDurability, KillDuringSubmissionsAndConfirmsLosesNothingCommitted) {
    // The process id goes into the folder name so that concurrent runs do not share a folder. It
    // is wiped first so every run starts from nothing.
    const auto data_dir = std::filesystem::temp_directory_path() /
                          ("korvel-documents-kill-" + std::to_string(getpid()));
    std::filesystem::remove_all(data_dir);
    std::mutex mutex;
    std::vector<std::string> submitted;
    std::vector<std::string> confirmed;
    std::string unit;
    {
        ServiceProcess service(data_dir);
        const std::string token = service.id_token("bu.user", "BuUser!2025demo");
        Api setup(service.port(), token);
        // Every submission goes to the first business unit the user can list.
        unit = json::parse(setup.get("business-units")->body)["results"][0]["aggregate_id"];
        std::atomic<bool> running{true};
        std::thread submitter([&] {
            Api api(service.port(), token);
            // Stops early once `running` is cleared or the server stops answering.
            for (int i = 0; running && i < 40; ++i) {
                auto res = api.post("v1/process-invoice",
                                    {{"base64file", base64(korvel::testing::text_pdf(
                                                        {"Kill test " + std::to_string(i)}))},
                                     {"file_name", "kill-" + std::to_string(i) + ".pdf"},
                                     {"business_unit_id", unit}});
                if (!res) {
                    break;
                }
                // Only a 201 counts as committed. Other answers are neither recorded nor retried.
                if (res->status == 201) {
                    std::lock_guard lock(mutex);
                    submitted.push_back(json::parse(res->body)["aggregate_id"]);
                }
            }
        });
        std::thread confirmer([&] {
            Api api(service.port(), token);
            // `next` walks `submitted` in order and only advances after a confirm got some answer.
            // A document still being extracted is therefore asked for again after a 20 ms pause.
            for (std::size_t next = 0; running;) {
                std::string id;
                {
                    std::lock_guard lock(mutex);
                    if (next < submitted.size()) {
                        id = submitted[next];
                    }
                }
                if (id.empty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                // put_in_review=true takes the review lock. The confirm is only sent once the
                // record reads IN_REVIEW.
                auto opened = api.get("received-invoices/" + id + "?put_in_review=true");
                if (!opened) {
                    break;
                }
                if (opened->status != 200 || json::parse(opened->body)["status"] != "IN_REVIEW") {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // not processed yet
                    continue;
                }
                auto done = api.post("received-invoices/" + id + "/confirm",
                                     confirm_body(id, static_cast<int>(next)));
                if (!done) {
                    break;
                }
                // Only a 204 is recorded as confirmed. On any other status the document is
                // skipped, because `next` advances anyway.
                if (done->status == 204) {
                    std::lock_guard lock(mutex);
                    confirmed.push_back(id);
                }
                ++next;
            }
        });
        // Kill while documents are still being submitted, extracted and confirmed.
        for (int waited = 0; waited < 400; ++waited) {
            {
                std::lock_guard lock(mutex);
                if (confirmed.size() >= 3) {
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Killing before clearing `running` cuts the threads off mid-request. Their failed calls
        // end the loops, so the joins return.
        service.kill_hard();
        running = false;
        submitter.join();
        confirmer.join();
    }
    // At least six acknowledged submissions and one acknowledged confirm are needed, or the kill
    // came too early to prove anything.
    ASSERT_GT(submitted.size(), 5u);
    ASSERT_GT(confirmed.size(), 0u);
    std::printf("killed after %zu submissions and %zu confirms\n", submitted.size(),
                confirmed.size());

    ServiceProcess restarted(data_dir);
    Api api(restarted.port(), restarted.id_token("bu.user", "BuUser!2025demo"));
    // Work cut off by the kill is taken up again at start; a busy machine may need a while for
    // the backlog of up to 40 documents.
    json invoices;
    // Up to 1200 polls of 100 ms, about two minutes, for restarted work to leave CREATED and
    // EXTRACTION_IN_PROGRESS.
    for (int attempt = 0; attempt < 1200; ++attempt) {
        invoices = json::parse(api.get("received-invoices?limit=1000")->body)["results"];
        const bool unfinished =
            std::any_of(invoices.begin(), invoices.end(), [](const json& invoice) {
                return invoice["status"] == "CREATED" ||
                       invoice["status"] == "EXTRACTION_IN_PROGRESS";
            });
        if (!unfinished) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::map<std::string, json> by_id;
    for (const auto& invoice : invoices) {
        by_id[invoice["aggregate_id"]] = invoice;
        EXPECT_NE(invoice["status"], "CREATED");
        EXPECT_NE(invoice["status"], "EXTRACTION_IN_PROGRESS");
    }
    // A submission answered with 201 before the kill must still be listed afterwards.
    for (const auto& id : submitted) {
        ASSERT_TRUE(by_id.count(id)) << "lost submission " << id;
    }
    for (const auto& id : confirmed) {
        EXPECT_EQ(by_id[id]["status"], "CONFIRMED") << id;
    }
    // Every status a record has was written with its event.
    for (const auto& id : submitted) {
        const auto events =
            json::parse(api.get("events?limit=1000&aggregate_id=" + id)->body)["results"];
        ASSERT_FALSE(events.empty()) << id;
        // Matching status and version prove that the record and its newest event were stored
        // together.
        EXPECT_EQ(events.back()["event_json"]["status"], by_id[id]["status"]) << id;
        EXPECT_EQ(events.back()["version"], by_id[id]["version"]) << id;
    }
    std::filesystem::remove_all(data_dir);
}
