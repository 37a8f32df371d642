/*
 * Exercises the organisation API through one TestServer shared by the whole suite, with an ID
 * token per demo user fetched once at suite start. The tests cover role gates, isolation between
 * tenants, the operator's X-Override-Tenant-Id header, and the lifecycles of business units,
 * tenants and users. They also cover byte-exact answer text, export-folder checks, key-set paging
 * and public lookups. Changes made by one test stay visible to later ones, and several tests rely
 * on the demo data's names, counts and ordering. A last standalone test checks the check digits of
 * the VAT numbers in the demo file.
 */
#include "support/test_server.h"

#include "core/json_output.h"

#include <gtest/gtest.h>

#include <fstream>

using korvel::testing::TestServer;
using nlohmann::json;

namespace {

// The server and tokens are static, so every test in the fixture talks to the same running service
// and sees the records earlier tests left behind.
class OrganisationTest : public ::testing::Test {
protected:
    // Each listed name gets one token for the whole suite. A name missing here would make
    // tokens[user] insert an empty string, so the request would go out with an empty token.
    static void SetUpTestSuite() {
        server = new TestServer();
        for (const char* user :
             {"operator", "tenant.admin", "bu.admin", "bu.user", "bu.readonly", "second.admin"}) {
            tokens[user] = server->id_token(user);
        }
    }
    static void TearDownTestSuite() { delete server; }
    static TestServer* server;
    static std::map<std::string, std::string> tokens;

    // Lists the units the given user may see, asking for review counts. Only the results array is
    // returned and the status is not checked, so a refused call shows up as an empty or null
    // result.
    static json units(const std::string& user) {
        return server->api("GET", "business-units?count_invoices_waiting_review=true", tokens[user])
            .body["results"];
    }
    // rfind(prefix, 0) == 0 is a starts-with test. The first match in list order wins, and an
    // empty id comes back when no unit matches.
    static std::string unit_named(const std::string& user, const std::string& prefix) {
        for (const auto& u : units(user)) {
            if (u["name"].get<std::string>().rfind(prefix, 0) == 0) {
                return u["aggregate_id"];
            }
        }
        return {};
    }
};
// Static members need one definition outside the class; the server is created in SetUpTestSuite.
TestServer* OrganisationTest::server = nullptr;
std::map<std::string, std::string> OrganisationTest::tokens;

// Any signed-in user, even a plain unit user, may read its own tenant. Only the presence of the
// listed fields is checked, not their values.
TEST_F(OrganisationTest, TenantOfTheSignedInUser) {
    const auto me = server->api("GET", "tenant/me", tokens["bu.user"]);
    ASSERT_EQ(me.status, 200);
    for (const char* field :
         {"aggregate_id", "name", "active", "language", "developer_mode", "setup_completed",
          "integration_configuration", "profile", "owner_email", "created_at"}) {
        EXPECT_TRUE(me.body.contains(field)) << field;
    }
    // The stored Minimax password never leaves the service.
    EXPECT_EQ(me.body["integration_configuration"]["import_configuration"],
              (json{{"name", "MinimaxImportExportConfigurationResponseDto"},
                    {"username", "demo.minimax"}}));
}

// The counts follow each demo user's authorized units: the tenant administrator sees all three
// units, the unit administrator two and the unit user one.
TEST_F(OrganisationTest, BusinessUnitsFollowAuthorizedUnits) {
    EXPECT_EQ(units("tenant.admin").size(), 3u);
    EXPECT_EQ(units("bu.admin").size(), 2u);
    ASSERT_EQ(units("bu.user").size(), 1u);
    // The count is that of the unit's review list (the demo documents at first start).
    server->app().services().received_invoices->wait_until_processed();
    const json unit = units("bu.user")[0];
    // limit=1000 is meant to fetch the whole review list, so its length can be compared with the
    // count the unit list reported.
    const auto listed = server
                            ->api("GET",
                                  "business-units/" + unit["aggregate_id"].get<std::string>() +
                                      "/waiting-review?limit=1000",
                                  tokens["bu.user"])
                            .body;
    EXPECT_EQ(unit["number_invoices_waiting_review"], listed["results"].size());
    // A positive size keeps the equality above from passing on two empty results.
    EXPECT_GT(listed["results"].size(), 0u);
    const std::string infor = unit_named("tenant.admin", "Demo – Infor");
    // A unit outside the user's authorization answers 404 rather than 403, the same as a unit that
    // does not exist. The tenant administrator reads the same id with 200.
    EXPECT_EQ(server->api("GET", "business-units/" + infor, tokens["bu.user"]).status, 404);
    EXPECT_EQ(server->api("GET", "business-units/" + infor, tokens["tenant.admin"]).status, 200);
}

// Each case pairs one user and call with the status its role must get. Reading the tenant list is
// for the operator alone, even a tenant administrator gets 403, and a tenant administrator may not
// create a user with the ADMIN role.
TEST_F(OrganisationTest, RolesByRank) {
    struct Case {
        const char* user;
        const char* method;
        std::string path;
        std::optional<json> body;
        int status;
    };
    const Case cases[] = {
        {"bu.user", "GET", "tenant", std::nullopt, 403},
        {"tenant.admin", "GET", "tenant", std::nullopt, 403},
        {"operator", "GET", "tenant", std::nullopt, 200},
        {"bu.readonly", "POST", "business-units",
         json{{"name", "X"}, {"integration_type", "ESLOG"}}, 403},
        {"bu.admin", "GET", "users", std::nullopt, 403},
        {"tenant.admin", "GET", "users", std::nullopt, 200},
        {"bu.admin", "POST", "tenant/validate-minimax-credentials",
         json{{"username", "a"}, {"password", "b"}}, 403},
        {"tenant.admin", "POST", "users",
         json{{"name", "x1"}, {"email", "x1@a.example"}, {"role", "ADMIN"}}, 403},
        {"bu.user", "GET", "tenant/me", std::nullopt, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.method + " " + c.path);
        // A nullopt body sends the call without a JSON body.
        EXPECT_EQ(server->api(c.method, c.path, tokens[c.user], c.body).status, c.status);
    }
}

// Ids of the second tenant, one of its units and one of its users are read as that tenant's own
// administrator, so the cases below aim at records that really exist.
TEST_F(OrganisationTest, OneTenantCannotReachAnother) {
    const std::string own_tenant =
        server->api("GET", "tenant/me", tokens["tenant.admin"]).body["aggregate_id"];
    const std::string other_tenant =
        server->api("GET", "tenant/me", tokens["second.admin"]).body["aggregate_id"];
    const std::string other_unit = units("second.admin")[0]["aggregate_id"];
    const std::string other_user =
        server->api("GET", "users", tokens["second.admin"]).body["results"][0]["aggregate_id"];
    // The override header is sent by a tenant administrator here, where it must be refused.
    const httplib::Headers override_header = {{"X-Override-Tenant-Id", other_tenant}};
    struct Case {
        const char* method;
        std::string path;
        std::optional<json> body;
    };
    const Case cases[] = {
        {"GET", "tenant/" + other_tenant, std::nullopt},
        {"PATCH", "tenant?tenant_id=" + other_tenant, json{{"language", "sl"}}},
        {"PATCH", "tenant/" + other_tenant + "/profile", json{{"profile", json::object()}}},
        {"GET", "business-units/" + other_unit, std::nullopt},
        {"PATCH", "business-units/" + other_unit, json{{"name", "Taken over"}}},
        {"PATCH", "business-units/" + other_unit + "/status", json{{"active", false}}},
        {"DELETE", "business-units/" + other_unit, std::nullopt},
        {"GET", "users/" + other_user + "/", std::nullopt},
        {"PATCH", "users/" + other_user + "/", json{{"role", "BU_USER"}}},
        {"PATCH", "users/" + other_user + "/status/", json{{"active", false}}},
        {"DELETE", "users/" + other_user + "/", std::nullopt},
    };
    // Without the header another tenant's records look absent (404). With the header the same call
    // is forbidden (403), because only the operator may switch tenants. The cases include writes
    // and deletes, so any status besides these would let one tenant change another.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        EXPECT_EQ(server->api(c.method, c.path, tokens["tenant.admin"], c.body).status, 404);
        EXPECT_EQ(
            server->api(c.method, c.path, tokens["tenant.admin"], c.body, override_header).status,
            403);
    }
    // Lists only ever show the caller's own tenant.
    for (const auto& unit : units("tenant.admin")) {
        // Even a list call may only return units whose tenant_id is the caller's own tenant.
        EXPECT_EQ(unit["tenant_id"], own_tenant);
    }
    // Nothing changed on the other side.
    EXPECT_EQ(units("second.admin")[0]["name"], "Druga firma – glavna");
    EXPECT_EQ(units("second.admin")[0]["active"], true);
    // The operator may act for the other tenant, only through the header.
    const auto as_operator =
        server->api("GET", "business-units", tokens["operator"], std::nullopt, override_header);
    ASSERT_EQ(as_operator.status, 200);
    EXPECT_EQ(as_operator.body["results"][0]["tenant_id"], other_tenant);
}

// Deep links: an operator opens a record of another tenant by its id alone and learns the tenant
// to switch to; changing it still needs the tenant override.
TEST_F(OrganisationTest, OperatorOpensAnotherTenantsRecordsById) {
    const std::string other_tenant =
        server->api("GET", "tenant/me", tokens["second.admin"]).body["aggregate_id"];
    const std::string other_unit = units("second.admin")[0]["aggregate_id"];
    const std::string other_user =
        server->api("GET", "users", tokens["second.admin"]).body["results"][0]["aggregate_id"];
    struct Case {
        const char* method;
        std::string path;
        std::optional<json> body;
        int status;
    };
    // Reads by id succeed for the operator without any header. Writes to the same records answer
    // 404 as if absent, and a well-formed but unknown id also answers 404.
    const Case cases[] = {
        {"GET", "tenant/" + other_tenant, std::nullopt, 200},
        {"GET", "business-units/" + other_unit, std::nullopt, 200},
        {"GET", "users/" + other_user + "/", std::nullopt, 200},
        {"PATCH", "business-units/" + other_unit, json{{"name", "Taken over"}}, 404},
        {"PATCH", "users/" + other_user + "/", json{{"role", "BU_USER"}}, 404},
        {"GET", "business-units/00000000-0000-4000-8000-000000000000", std::nullopt, 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        const auto answer = server->api(c.method, c.path, tokens["operator"], c.body);
        EXPECT_EQ(answer.status, c.status);
        // Only paths that do not start with "tenant/" are unit or user records carrying a
        // tenant_id. The tenant record itself is skipped.
        if (c.status == 200 && c.path.rfind("tenant/", 0) != 0) {
            EXPECT_EQ(answer.body["tenant_id"], other_tenant);
        }
    }
    // The refused PATCH left the other tenant's unit name as it was.
    EXPECT_EQ(units("second.admin")[0]["name"], "Druga firma – glavna");
}

// A unit administrator creates, checks, renames, disables and deletes a unit. The created unit has
// a folder-less email export and the DIRECT_EXPORT flow.
TEST_F(OrganisationTest, BusinessUnitLifecycle) {
    const json created = server
                             ->api("POST", "business-units", tokens["bu.admin"],
                                   json{{"name", "Podružnica"},
                                        {"ident", ""},
                                        {"vat_id", nullptr},
                                        {"integration_type", "ESLOG"},
                                        {"inbox_email", "podruznica@inbox.korvel.example"},
                                        {"read_inbox", true},
                                        {"extract_line_items", false},
                                        {"notification_configuration", nullptr},
                                        {"integration_configuration",
                                         {{"import_configuration", nullptr},
                                          {"export_configuration",
                                           {{"name", "EmailExportConfigurationDto"},
                                            {"email", "izvoz@demo.example"},
                                            {"export_eslog_envelope", false}}},
                                          {"processing_configuration",
                                           {{"name", "ProcessingConfigurationDto"},
                                            {"processing_flow", "DIRECT_EXPORT"}}}}}})
                             .body;
    const std::string id = created["aggregate_id"];
    // An empty id means creation failed, and every later path would lose its id, so the test stops
    // here.
    ASSERT_FALSE(id.empty());
    // The creating unit administrator keeps seeing the new unit.
    EXPECT_EQ(server->api("GET", "business-units/" + id, tokens["bu.admin"]).status, 200);

    const std::string mail_check =
        "business-units/validate-email?email=podruznica%40inbox.korvel.example";
    // An inbox address already used by a unit is invalid when checked on its own, but valid when
    // checked for that same unit, so editing a unit does not trip over its own address.
    EXPECT_EQ(server->api("GET", mail_check, tokens["bu.admin"]).body["valid"], false);
    EXPECT_EQ(server->api("GET", mail_check + "&business_unit_id=" + id, tokens["bu.admin"])
                  .body["valid"],
              true);
    // An unused address on another domain is refused as well.
    EXPECT_EQ(server
                  ->api("GET", "business-units/validate-email?email=x%40elsewhere.example",
                        tokens["bu.admin"])
                  .body["valid"],
              false);

    const auto taken = server->api(
        "PATCH", "business-units/" + unit_named("tenant.admin", "Demo – Infor"),
        tokens["tenant.admin"], json{{"inbox_email", "podruznica@inbox.korvel.example"}});
    // Giving another unit an inbox address that is already taken is a conflict (409,
    // ALREADY_EXISTS), not a validation error.
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(taken.body["code"], "ALREADY_EXISTS");

    const auto renamed = server->api("PATCH", "business-units/" + id, tokens["bu.admin"],
                                     json{{"name", "Podružnica 2"}, {"integration_type", "INFOR"}});
    // Changing the integration type of an existing unit is refused with 400. A rename sent on its
    // own, with no type change, is applied and echoed back.
    EXPECT_EQ(renamed.status, 400);
    EXPECT_EQ(server
                  ->api("PATCH", "business-units/" + id, tokens["bu.admin"],
                        json{{"name", "Podružnica 2"}})
                  .body["name"],
              "Podružnica 2");
    // The status call answers 204 with no body, so the change is confirmed by reading the unit
    // again.
    EXPECT_EQ(server
                  ->api("PATCH", "business-units/" + id + "/status", tokens["bu.admin"],
                        json{{"active", false}})
                  .status,
              204);
    EXPECT_EQ(server->api("GET", "business-units/" + id, tokens["bu.admin"]).body["active"], false);
    EXPECT_EQ(server->api("DELETE", "business-units/" + id, tokens["bu.admin"]).status, 204);
    // After deletion the unit reads as 404 even for the administrator who created it.
    EXPECT_EQ(server->api("GET", "business-units/" + id, tokens["bu.admin"]).status, 404);
}

// Unit answers are written straight to text, a list copying the stored configurations as they are:
// every answer must be byte for byte what the JSON library writes of its value, and a listed unit
// the same as the unit read alone.
TEST_F(OrganisationTest, UnitAnswersAreTheLibrarysTextOfTheirValues) {
    // The values contain quotes, backslashes, a tab, control characters (0x01, 0x7f), a newline
    // and non-ASCII letters, so every escaping rule of the text output gets exercised.
    const json configured = {{"name", "Računi \"Sever\" \\ d.o.o.\t\x01 €"},
                             {"ident", "0042"},
                             {"vat_id", "SI 12 34"},
                             {"integration_type", "ESLOG"},
                             {"read_inbox", false},
                             {"extract_line_items", true},
                             {"notification_configuration",
                              {{"notification_emails", {"računi@demo.example", "b@demo.example"}},
                               {"notify_new_document", true}}},
                             {"integration_configuration",
                              {{"import_configuration",
                                {{"name", "BusinessUnitEmailImportConfigurationDto"},
                                 {"email", "vhod@demo.example"},
                                 {"read_directly", true}}},
                               {"export_configuration",
                                {{"name", "FolderExportConfigurationDto"},
                                 {"folder_path", "C:\\Izvoz\\Računi \"2025\"\n"},
                                 {"export_eslog_envelope", true}}},
                               {"processing_configuration",
                                {{"name", "ProcessingConfigurationDto"},
                                 {"document_type_name", "račun\x7f"},
                                 {"batch_splitting", true}}}}}};
    // A unit with only the required fields shows which defaults fill in the rest.
    const json bare = {{"name", "Brez nastavitev"}, {"integration_type", "ESLOG"}};
    // Parses a response and writes it again with the library. Equal strings mean the service's
    // text is exactly the library's text of the same value, key order and escapes included.
    const auto library_text = [](const std::string& text) {
        return korvel::json_output::text(json::parse(text));
    };

    std::map<std::string, json> alone;
    std::string configured_id;
    // Each created unit is read back alone. Both answers must be library text, and the read must
    // equal the create answer, which gives the reference for the list checks below.
    for (const json& unit : {configured, bare}) {
        const auto created = server->api("POST", "business-units", tokens["tenant.admin"], unit);
        ASSERT_EQ(created.status, 201) << created.text;
        EXPECT_EQ(created.text, library_text(created.text));
        const std::string id = created.body["aggregate_id"];
        const auto read = server->api("GET", "business-units/" + id, tokens["tenant.admin"]);
        EXPECT_EQ(read.text, library_text(read.text));
        EXPECT_EQ(read.body, created.body);
        alone[id] = read.body;
        // The first id stored is that of the configured unit, since it is created first.
        configured_id = configured_id.empty() ? id : configured_id;
    }
    const json& read = alone.at(configured_id);
    // What was sent comes back, the processing settings completed with their defaults.
    json sent_integration = configured["integration_configuration"];
    // update() adds the three processing keys the service fills in. Keys already sent stay, so
    // document_type_name and batch_splitting must come back unchanged next to the defaults.
    sent_integration["processing_configuration"].update(
        {{"processing_flow", "REVIEW_REQUIRED"},
         {"check_unique_invoices", false},
         {"add_timestamp_prefix_to_exported_invoices", false}});
    // inbox_email comes back null because none was sent, and the notification settings gain the
    // two switches not sent, both false.
    EXPECT_EQ(read, (json{{"active", true},
                          {"aggregate_id", read["aggregate_id"]},
                          {"extract_line_items", true},
                          {"ident", "0042"},
                          {"inbox_email", nullptr},
                          {"integration_configuration", sent_integration},
                          {"integration_type", "ESLOG"},
                          {"name", configured["name"]},
                          {"notification_configuration",
                           {{"notification_emails", {"računi@demo.example", "b@demo.example"}},
                            {"notify_new_document", true},
                            {"auto_response_new_document", false},
                            {"send_daily_summary", false}}},
                          {"read_inbox", false},
                          {"tenant_id", read["tenant_id"]},
                          {"vat_id", "SI 12 34"}}));

    // The three demo units come first; the key of the last of them starts the page of the new ones.
    const std::string before_new = server->api("GET", "business-units", tokens["tenant.admin"])
                                       .body["results"][2]["aggregate_id"];
    // The same check runs over plain, counted, large-limit and paged lists. A start_key of the
    // third demo unit makes the paged queries begin at the units created above.
    for (const std::string& query : std::vector<std::string>{
             "", "?count_invoices_waiting_review=true", "?limit=1000",
             "?limit=1&start_key=" + before_new,
             "?limit=2&start_key=" + before_new + "&count_invoices_waiting_review=true"}) {
        const auto list = server->api("GET", "business-units" + query, tokens["tenant.admin"]);
        ASSERT_EQ(list.status, 200) << query;
        EXPECT_EQ(list.text, library_text(list.text)) << query;
        // The review count must appear exactly when the query asks for it. It is removed before
        // the comparison, because the unit read alone never carries it.
        const bool counted = query.find("count_invoices") != std::string::npos;
        for (json unit : list.body["results"]) {
            EXPECT_EQ(unit.contains("number_invoices_waiting_review"), counted) << query;
            unit.erase("number_invoices_waiting_review");
            // Only the units created here are compared field by field. Demo units are checked only
            // for exact library text.
            if (alone.count(unit["aggregate_id"])) {
                EXPECT_EQ(unit, alone.at(unit["aggregate_id"])) << query;
            }
        }
    }
    // Both units created by this test are deleted so later tests keep the demo unit counts.
    for (const auto& [id, unit] : alone) {
        EXPECT_EQ(server->api("DELETE", "business-units/" + id, tokens["tenant.admin"]).status,
                  204);
    }
}

// Each folder path is posted to the shared server and to a second server that allows network
// folders. Share paths (\\server and //server) change verdict between the two. Device, pipe and
// namespace paths and reserved device names such as NUL and COM1 are refused on both.
TEST_F(OrganisationTest, ExportFoldersStayOffSharesAndDevices) {
    struct Case {
        const char* path;
        int status;            // as the service ships
        int status_on_network; // where the administrators allow network folders
    };
    const std::vector<Case> cases = {
        {"C:\\Korvel\\Izvoz", 201, 201},
        {"/home/ana/izvoz", 201, 201},
        {"\\\\streznik\\racunovodstvo\\izvoz", 400, 201},
        {"//streznik/racunovodstvo", 400, 201},
        {"\\\\.\\PhysicalDrive0", 400, 400},
        {"\\\\?\\C:\\Izvoz", 400, 400},
        {"//./pipe/izvoz", 400, 400},
        {"\\??\\C:\\Izvoz", 400, 400},
        {"C:\\Izvoz\\NUL", 400, 400},
        {"C:\\COM1\\Izvoz", 400, 400},
    };
    // A separate server started with allowNetworkExportFolders needs its own token, because tokens
    // come from the server that issued them.
    TestServer networked({}, {{"allowNetworkExportFolders", true}});
    const std::string networked_token = networked.id_token("tenant.admin");
    for (const auto& c : cases) {
        // The path is part of the unit name, so each case creates a unit with a distinct name.
        const json unit = {
            {"name", std::string("Mapa ") + c.path},
            {"integration_type", "ESLOG"},
            {"integration_configuration",
             {{"export_configuration",
               {{"name", "FolderExportConfigurationDto"}, {"folder_path", c.path}}}}}};
        const auto shipped = server->api("POST", "business-units", tokens["tenant.admin"], unit);
        EXPECT_EQ(shipped.status, c.status) << c.path << " " << shipped.text;
        if (c.status == 400) {
            // A refused folder names the exact nested field at fault.
            EXPECT_EQ(shipped.body["details"]["field"],
                      "integration_configuration.export_configuration.folder_path");
        }
        EXPECT_EQ(networked.api("POST", "business-units", networked_token, unit).status,
                  c.status_on_network)
            << c.path;
    }
}

// Exercises the accounting integration's calls with the demo account. A correct credential pair is
// reported valid and a wrong password invalid, both as a body value rather than an error status.
TEST_F(OrganisationTest, MinimaxStandIn) {
    EXPECT_EQ(server
                  ->api("POST", "tenant/validate-minimax-credentials", tokens["tenant.admin"],
                        json{{"username", "demo.minimax"}, {"password", "Minimax!Demo2025"}})
                  .body["valid"],
              true);
    EXPECT_EQ(server
                  ->api("POST", "tenant/validate-minimax-credentials", tokens["tenant.admin"],
                        json{{"username", "demo.minimax"}, {"password", "wrong"}})
                  .body["valid"],
              false);
    // Tenant sync is open to a unit administrator and returns three entries from the demo data.
    EXPECT_EQ(server->api("GET", "tenant/sync-minimax", tokens["bu.admin"]).body["results"].size(),
              3u);
    const std::string minimax_unit = unit_named("tenant.admin", "Demo d.o.o. (Minimax)");
    EXPECT_EQ(server
                  ->api("GET", "business-units/" + minimax_unit + "/list-minimax-suppliers",
                        tokens["bu.admin"])
                  .body["results"][0]["TaxNumber"],
              "SI11223359");
    // Supplier fields go in snake_case but come back under capitalized keys such as Name and
    // TaxNumber.
    const auto supplier = server->api(
        "POST", "business-units/" + minimax_unit + "/create-minimax-supplier", tokens["bu.admin"],
        json{{"name", "Nov d.o.o."},
             {"tax_number", "SI99887766"},
             {"street_and_number", "Cesta 1"},
             {"postal_code", "1000"},
             {"city", "Ljubljana"},
             {"country_code", "SI"},
             {"currency_code", "EUR"}});
    EXPECT_EQ(supplier.status, 201);
    EXPECT_EQ(supplier.body["Name"], "Nov d.o.o.");
    const auto no_access = server->api(
        "POST", "business-units", tokens["tenant.admin"],
        json{{"name", "Brez dostopa"}, {"ident", "100003"}, {"integration_type", "MINIMAX"}});
    // Whether a unit of this integration type may be created depends on its ident. Ident 100003 is
    // refused with NO_API_ACCESS in details, while 100002 below is accepted with only a processing
    // configuration.
    EXPECT_EQ(no_access.status, 400);
    EXPECT_EQ(no_access.body["details"], "NO_API_ACCESS");
    EXPECT_EQ(server
                  ->api("POST", "business-units", tokens["tenant.admin"],
                        json{{"name", "Trgovina"},
                             {"ident", "100002"},
                             {"integration_type", "MINIMAX"},
                             {"integration_configuration",
                              {{"import_configuration", nullptr},
                               {"processing_configuration",
                                {{"name", "MinimaxProcessingConfigurationDto"}}}}}})
                  .status,
              201);
}

// The operator creates a whole tenant with an import configuration that carries a client secret.
TEST_F(OrganisationTest, TenantAdministrationByTheOperator) {
    const auto created = server->api("POST", "tenant", tokens["operator"],
                                     json{{"name", "Nova d.o.o."},
                                          {"language", "sl"},
                                          {"integration_type", "INFOR"},
                                          {"reject_incomplete_documents", false},
                                          {"auto_confirm_eslog_invoices", true},
                                          {"integration_configuration",
                                           {{"import_configuration",
                                             {{"name", "AzureConfigurationCreateDto"},
                                              {"azure_tenant_id", "t"},
                                              {"azure_client_id", "c"},
                                              {"azure_client_secret", "s3cret"},
                                              {"email", "in@nova.example"}}},
                                            {"export_configuration", nullptr},
                                            {"processing_configuration",
                                             {{"name", "ProcessingConfigurationDto"},
                                              {"processing_flow", "REVIEW_REQUIRED"}}}}}});
    ASSERT_EQ(created.status, 201);
    // The client secret sent at creation must not appear anywhere in the answer text.
    EXPECT_EQ(created.text.find("s3cret"), std::string::npos);
    const std::string id = created.body["aggregate_id"];
    // As with units, a tenant's integration type cannot be changed after creation.
    EXPECT_EQ(server
                  ->api("PATCH", "tenant?tenant_id=" + id, tokens["operator"],
                        json{{"integration_type", "ESLOG"}})
                  .status,
              400);
    EXPECT_EQ(server
                  ->api("PATCH", "tenant/" + id + "/profile", tokens["operator"],
                        json{{"profile",
                              {{"company_name", "Nova"}, {"country", "SI"}, {"vat_id", "SI1"}}}})
                  .body["profile"]["company_name"],
              "Nova");
    // An active tenant cannot be deleted (TENANT_ACTIVE). It must first be set inactive (204),
    // after which deletion succeeds and the tenant reads as 404.
    EXPECT_EQ(server->api("DELETE", "tenant/" + id, tokens["operator"]).body["code"],
              "TENANT_ACTIVE");
    EXPECT_EQ(
        server
            ->api("PATCH", "tenant/" + id + "/status", tokens["operator"], json{{"active", false}})
            .status,
        204);
    EXPECT_EQ(server->api("DELETE", "tenant/" + id, tokens["operator"]).status, 204);
    EXPECT_EQ(server->api("GET", "tenant/" + id, tokens["operator"]).status, 404);

    // A tenant administrator changes the review flow but not the name.
    const auto edited = server->api("PATCH", "tenant", tokens["tenant.admin"],
                                    json{{"name", "Renamed"}, {"developer_mode", true}});
    // The tenant administrator's request is accepted, but the name field is ignored while
    // developer_mode is applied.
    EXPECT_EQ(edited.body["name"], "Demo d.o.o.");
    EXPECT_EQ(edited.body["developer_mode"], true);
}

// A tenant administrator creates a unit user, who receives a temporary password by mail. Its first
// sign-in must demand a new password.
TEST_F(OrganisationTest, UserAdministration) {
    const std::string eslog = unit_named("tenant.admin", "Demo – e-SLOG");
    const auto created = server->api("POST", "users", tokens["tenant.admin"],
                                     json{{"name", "clerk"},
                                          {"email", "clerk@demo.korvel.example"},
                                          {"role", "BU_USER"},
                                          {"authorized_business_unit_ids", {eslog}},
                                          {"locale", "en"}});
    ASSERT_EQ(created.status, 201);
    const std::string id = created.body["aggregate_id"];
    const std::string temporary =
        server->mailed_code("clerk@demo.korvel.example", "temporary_password");
    EXPECT_EQ(server->sign_in("clerk", temporary)["ChallengeName"], "NEW_PASSWORD_REQUIRED");

    // An email differing only in letter case counts as the same address and is rejected with
    // ALREADY_EXISTS.
    EXPECT_EQ(server
                  ->api("POST", "users", tokens["tenant.admin"],
                        json{{"name", "clerk2"},
                             {"email", "CLERK@demo.korvel.example"},
                             {"role", "BU_USER"}})
                  .body["code"],
              "ALREADY_EXISTS");
    // Authorizing a unit id that does not exist is a 400 validation error.
    EXPECT_EQ(server
                  ->api("PATCH", "users/" + id + "/", tokens["tenant.admin"],
                        json{{"authorized_business_unit_ids", {"no-such-unit"}}})
                  .status,
              400);
    // A full PATCH with "*" as the unit list and role BU_ADMIN is accepted, and the answer reports
    // the new role.
    EXPECT_EQ(server
                  ->api("PATCH", "users/" + id + "/", tokens["tenant.admin"],
                        json{{"aggregate_id", id},
                             {"name", "clerk"},
                             {"email", "clerk@demo.korvel.example"},
                             {"role", "BU_ADMIN"},
                             {"authorized_business_unit_ids", {"*"}},
                             {"active", true},
                             {"locale", "sl"}})
                  .body["role"],
              "BU_ADMIN");
    // Index 1 of the tenant's user list is taken to be the tenant administrator itself, following
    // the demo ordering. A user may not disable its own account (403).
    const std::string own =
        server->api("GET", "users", tokens["tenant.admin"]).body["results"][1]["aggregate_id"];
    EXPECT_EQ(server
                  ->api("PATCH", "users/" + own + "/status/", tokens["tenant.admin"],
                        json{{"active", false}})
                  .status,
              403);
    // Disabling another user answers 204, reads back as inactive, and the user can then be deleted
    // and reads as 404.
    EXPECT_EQ(server
                  ->api("PATCH", "users/" + id + "/status/", tokens["tenant.admin"],
                        json{{"active", false}})
                  .status,
              204);
    EXPECT_EQ(server->api("GET", "users/" + id + "/", tokens["tenant.admin"]).body["active"],
              false);
    EXPECT_EQ(server->api("DELETE", "users/" + id + "/", tokens["tenant.admin"]).status, 204);
    EXPECT_EQ(server->api("GET", "users/" + id + "/", tokens["tenant.admin"]).status, 404);
}

// A tenant nobody can administer could only be mended by an operator.
TEST_F(OrganisationTest, ATenantKeepsAnActiveAdministrator) {
    // The operator works inside the second tenant through the override header and finds that
    // tenant's administrator by name.
    const std::string other_tenant =
        server->api("GET", "tenant/me", tokens["second.admin"]).body["aggregate_id"];
    const httplib::Headers as_other = {{"X-Override-Tenant-Id", other_tenant}};
    const auto users = server->api("GET", "users", tokens["operator"], std::nullopt, as_other);
    std::string admin_id;
    for (const auto& user : users.body["results"]) {
        if (user["name"] == "second.admin") {
            admin_id = user["aggregate_id"];
        }
    }
    ASSERT_FALSE(admin_id.empty());
    // A second tenant administrator is added, so the tenant starts the cases with two active
    // administrators.
    const auto extra = server->api("POST", "users", tokens["operator"],
                                   json{{"name", "second.deputy"},
                                        {"email", "deputy@druga.korvel.example"},
                                        {"role", "TENANT_ADMIN"}},
                                   as_other);
    ASSERT_EQ(extra.status, 201);
    const std::string deputy = extra.body["aggregate_id"];
    struct Case {
        const char* what;
        const char* method;
        std::string path;
        std::optional<json> body;
        int status;
    };
    // The cases run in order, each on the state the previous ones left. After the deputy is
    // demoted, every removal of the last administrator is a 409 conflict. Once the deputy is
    // promoted again and then disabled, only one active administrator remains, so deleting it is
    // refused again, while deleting the disabled deputy is allowed.
    const Case cases[] = {
        // While the deputy is there, the tenant may lose one of its two administrators.
        {"demote one of two", "PATCH", "users/" + deputy + "/", json{{"role", "BU_ADMIN"}}, 200},
        {"disable the last", "PATCH", "users/" + admin_id + "/status/", json{{"active", false}},
         409},
        {"delete the last", "DELETE", "users/" + admin_id + "/", std::nullopt, 409},
        {"demote the last", "PATCH", "users/" + admin_id + "/", json{{"role", "BU_USER"}}, 409},
        {"promote the deputy again", "PATCH", "users/" + deputy + "/",
         json{{"role", "TENANT_ADMIN"}}, 200},
        {"disable one of two", "PATCH", "users/" + deputy + "/status/", json{{"active", false}},
         204},
        {"a disabled one does not count", "DELETE", "users/" + admin_id + "/", std::nullopt, 409},
        {"delete the disabled one", "DELETE", "users/" + deputy + "/", std::nullopt, 204},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(server->api(c.method, c.path, tokens["operator"], c.body, as_other).status,
                  c.status);
    }
    // The second tenant's own administrator can still sign in and act after all the cases.
    EXPECT_EQ(server->api("GET", "tenant/me", tokens["second.admin"]).status, 200);
}

// Pages of two users are fetched by passing each page's last_id as the next start_key. Joined
// together, they must give exactly the unpaged list in the same order, with nothing skipped or
// repeated.
TEST_F(OrganisationTest, KeySetPaging) {
    std::vector<std::string> seen;
    std::optional<std::string> cursor;
    do {
        const auto page =
            server->api("GET", "users?limit=2" + (cursor ? "&start_key=" + *cursor : std::string()),
                        tokens["tenant.admin"]);
        ASSERT_EQ(page.status, 200);
        for (const auto& user : page.body["results"]) {
            seen.push_back(user["aggregate_id"]);
        }
        // A null last_id marks the last page and ends the loop.
        cursor = page.body["last_id"].is_null()
                     ? std::nullopt
                     : std::optional(page.body["last_id"].get<std::string>());
    } while (cursor);
    std::vector<std::string> all;
    const json listed = server->api("GET", "users", tokens["tenant.admin"]).body["results"];
    for (const auto& user : listed) {
        all.push_back(user["aggregate_id"]);
    }
    EXPECT_EQ(seen, all);
}

// These calls send no token. A provider lookup for the demo domain names the sign-in provider, and
// one for another domain is refused with 403.
TEST_F(OrganisationTest, PublicCalls) {
    EXPECT_EQ(server->api("GET", "tenant/provider-login?email=someone%40demo.korvel.example")
                  .body["provider"],
              "KorvelCompanySSO");
    EXPECT_EQ(server->api("GET", "tenant/provider-login?email=someone%40gmail.example").status,
              403);
    // Here 12345679 passes the mod-11 rule checked below (sum 112, remainder 2, check 9), and the
    // service also returns the registered city. 99999999 is reported invalid.
    const auto vat = server->api("GET", "users/validate-vat-id?vat_id=12345679&country_code=SI");
    EXPECT_EQ(vat.body["is_valid"], true);
    EXPECT_EQ(vat.body["city"], "Ljubljana");
    EXPECT_EQ(server->api("GET", "users/validate-vat-id?vat_id=99999999&country_code=SI")
                  .body["is_valid"],
              false);
}

// The demo must show the real validation path, so its made-up Slovenian numbers carry a correct
// mod-11 check digit (weights 8 to 2; a remainder giving 10 means 0, giving 11 is no number).
TEST(DemoOrganisation, SlovenianVatNumbersCarryAValidCheckDigit) {
    // Strips an optional SI prefix, then requires eight digits with a non-zero first. Worked
    // example for SI12345678: 1·8+2·7+3·6+4·5+5·4+6·3+7·2 = 112, 112 mod 11 = 2 and 11−2 = 9. The
    // last digit is 8, so the number is invalid.
    auto valid = [](std::string digits) {
        if (digits.rfind("SI", 0) == 0) {
            digits = digits.substr(2);
        }
        if (digits.size() != 8 || digits.find_first_not_of("0123456789") != std::string::npos ||
            digits[0] == '0') {
            return false;
        }
        int sum = 0;
        for (int i = 0; i < 7; ++i) {
            sum += (digits[i] - '0') * (8 - i);
        }
        // A remainder of 0 gives 11, which is no number. A remainder of 1 gives 10, which stands
        // for the digit 0.
        const int check = 11 - sum % 11;
        return check != 11 && (check == 10 ? 0 : check) == digits[7] - '0';
    };
    // Rejecting a known bad number first shows the checker can fail, so the loop below proves
    // something.
    ASSERT_FALSE(valid("SI12345678"));
    // KORVEL_DEMO_FILE is the demo data file. VAT ids are gathered from the company register, from
    // every tenant and from each unit that has one.
    std::ifstream in(KORVEL_DEMO_FILE);
    const json demo = json::parse(in);
    std::vector<std::string> numbers;
    for (const auto& company : demo["company_register"]) {
        numbers.push_back(company["vat_id"]);
    }
    for (const auto& tenant : demo["tenants"]) {
        numbers.push_back(tenant["vat_id"]);
        for (const auto& unit : tenant["business_units"]) {
            if (unit.contains("vat_id")) {
                numbers.push_back(unit["vat_id"]);
            }
        }
    }
    // Every gathered number must pass, and a failure prints the offending number.
    for (const auto& number : numbers) {
        EXPECT_TRUE(valid(number)) << number;
    }
}

} // namespace
