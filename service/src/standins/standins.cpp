#include "standins/standins.h"

#include "controller/http.h"

namespace korvel::standins {

using controller::send_json;
using nlohmann::json;

void add_routes(httplib::Server& server, StandIns& s, bool test_endpoints) {
    add_identity_routes(server, s);
    add_crash_intake_routes(server, s);
    // The update feed: the releases folder as the download server shows it.
    std::filesystem::create_directories(s.context.settings.releases_dir);
    // Creating the directory first gives the mount an existing folder to serve, even on a fresh
    // setup.
    server.set_mount_point("/download/releases", s.context.settings.releases_dir.string());
    // Without test endpoints the server never exposes the stored mails, which hold codes and
    // temporary passwords.
    if (!test_endpoints) {
        return;
    }
    server.Get("/__test__/crash-reports", [&s](const httplib::Request&, httplib::Response& res) {
        send_json(res, {{"results", s.context.db.read(crash_reports)}});
    });
    server.Get("/__test__/codes", [&s](const httplib::Request& req, httplib::Response& res) {
        json results = json::array();
        for (const auto& message : s.outbox.messages()) {
            // Compares the `email` parameter exactly, case included; without the parameter every
            // message is returned.
            if (!req.has_param("email") || message["to"] == req.get_param_value("email")) {
                results.push_back(message);
            }
        }
        send_json(res, {{"results", results}});
    });
}

} // namespace korvel::standins
