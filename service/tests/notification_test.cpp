/*
 * Checks who receives a new-document mail. A tenant-wide notification setting is saved first. Then
 * each case creates a business unit, either with its own setting or with none, and uploads one PDF
 * twice under one idempotency key. The test server's mail log is then filtered to new-document
 * messages naming that unit, and the recipients must equal the expected list in order.
 */
#include "documents/fixtures.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <map>

using korvel::testing::TestServer;
using nlohmann::json;

namespace {

// Builds a notification_configuration with the given switch and addresses and both other switches
// off. The same shape goes to the tenant PATCH and to each unit's creation.
json settings(bool notify, const std::vector<std::string>& emails) {
    return {{"notification_emails", emails},
            {"notify_new_document", notify},
            {"auto_response_new_document", false},
            {"send_daily_summary", false}};
}

// Who hears of a new document: a unit's own settings when it has them, else its tenant's; and
// each hears once, however often the client had to send it.
TEST(NotificationTest, ANewDocumentIsMailedAsTheUnitOrItsTenantAsks) {
    TestServer server;
    // The tenant administrator both sets the tenant-wide addresses and creates the units, so all
    // three units fall under that tenant.
    const std::string token = server.id_token("tenant.admin");
    ASSERT_EQ(server
                  .api("PATCH", "tenant", token,
                       json{{"notification_configuration",
                             settings(true, {"racuni@demo.example", "vodja@demo.example"})}})
                  .status,
              200);

    struct Case {
        std::string unit;
        json own;
        std::vector<std::string> told;
    };
    // A null own setting makes the unit fall back to the tenant's two addresses. Own settings
    // replace the tenant's rather than adding to them, so notify=false yields no mail even though
    // an address is listed.
    const std::vector<Case> cases = {
        {"Sledi najemniku", nullptr, {"racuni@demo.example", "vodja@demo.example"}},
        {"Lastna obvestila", settings(true, {"enota@demo.example"}), {"enota@demo.example"}},
        {"Brez obvestil", settings(false, {"tiho@demo.example"}), {}},
    };
    for (const auto& c : cases) {
        const auto unit = server.api("POST", "business-units", token,
                                     json{{"name", c.unit},
                                          {"ident", ""},
                                          {"integration_type", "ESLOG"},
                                          {"notification_configuration", c.own}});
        ASSERT_EQ(unit.status, 201) << unit.text;
        const std::string file = c.unit + ".pdf";
        const json body{{"base64file",
                         korvel::testing::base64(korvel::testing::text_pdf({"Invoice " + c.unit}))},
                        {"file_name", file},
                        {"business_unit_id", unit.body["aggregate_id"]}};
        // The client's second attempt with the same key is the same document: one mail.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Both attempts carry the same Idempotency-Key and both must answer 201, yet the mail
            // check below expects each address only once.
            const auto submitted = server.api("POST", "v1/process-invoice", token, body,
                                              {{"Idempotency-Key", "upload-" + c.unit}});
            ASSERT_EQ(submitted.status, 201) << submitted.text;
        }

        std::vector<std::string> told;
        const auto mailed = server.raw("GET", "/__test__/codes", "", "");
        for (const auto& message : mailed.body["results"]) {
            if (message["kind"] == "new_document" &&
                message["code"].get<std::string>().find(c.unit) != std::string::npos) {
                told.push_back(message["to"]);
            }
        }
        // The comparison is ordered, so recipients must come out in the order they were
        // configured.
        EXPECT_EQ(told, c.told) << c.unit << " " << mailed.text;
    }
}

} // namespace
