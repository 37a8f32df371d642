/*
 * Kills the service process hard while a second thread keeps creating business units. It then
 * restarts the service on the same data folder and checks that each unit acknowledged with 201
 * before the kill is listed. A record counts as committed only once its success response has
 * arrived, so units whose request was cut short may or may not appear.
 */
#include "support/service_process.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using nlohmann::json;
using korvel::testing::ServiceProcess;

namespace {

TEST(Durability, KillDuringWritesLosesNoCommittedRecord) {
    const auto data_dir =
        std::filesystem::temp_directory_path() / ("korvel-durability-" + std::to_string(getpid()));
    std::filesystem::remove_all(data_dir);
    // Only the writer thread appends to this vector, and the main thread reads it after join, so
    // no lock is needed.
    std::vector<std::string> acknowledged;
    {
        // The scope makes sure the killed instance is destroyed before a new process opens the
        // same folder.
        ServiceProcess service(data_dir);
        const std::string token = service.id_token("bu.admin", "BuAdmin!2025demo");
        std::atomic<bool> writing{true};
        std::thread writer([&] {
            httplib::Client writer_client("127.0.0.1", service.port());
            for (int i = 0; writing; ++i) {
                auto res = writer_client.Post(
                    "/api/business-units", {{"Authorization", "Bearer " + token}},
                    json{{"name", "Unit " + std::to_string(i)}, {"integration_type", "ESLOG"}}
                        .dump(),
                    "application/json");
                // Once the process is gone a request gets no response and the loop ends; the
                // writing flag stops it in case requests still return.
                if (!res) {
                    break;
                }
                if (res->status == 201) {
                    acknowledged.push_back(json::parse(res->body)["aggregate_id"]);
                }
            }
        });
        // Writes run for about 1.5 seconds before the kill; the check below requires more than ten
        // acknowledgements, so the kill lands amid real traffic.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        service.kill_hard();
        writing = false;
        writer.join();
    }
    ASSERT_GT(acknowledged.size(), 10u);

    ServiceProcess restarted(data_dir);
    httplib::Client client("127.0.0.1", restarted.port());
    const std::string token = restarted.id_token("bu.admin", "BuAdmin!2025demo");
    auto res = client.Get("/api/business-units", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(res);
    std::set<std::string> present;
    const json units = json::parse(res->body)["results"];
    for (const auto& unit : units) {
        present.insert(unit["aggregate_id"]);
    }
    for (const auto& id : acknowledged) {
        EXPECT_TRUE(present.contains(id)) << id;
    }
    std::filesystem::remove_all(data_dir);
}

} // namespace
