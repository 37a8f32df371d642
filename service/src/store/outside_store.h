/*
 * Declares the store functions behind the minimax_* tables, the company register, uploaded logs
 * and crash reports. Each one takes the caller's Connection and runs one statement on it.
 */
#pragma once

#include "store/database.h"
#include "store/records.h"

// The local stand-ins for Minimax and the company register, and what clients upload for diagnosis.
namespace korvel::store::outside_store {

void add_minimax_account(Connection& c, const std::string& username,
                         const std::string& password_hash);
std::optional<std::string> minimax_password_hash(Connection& c, const std::string& username);

// read_organisation fills this struct with a brace list, so reordering its fields changes which
// column lands in which member.
struct MinimaxOrganisation {
    std::int64_t organization_id = 0;
    std::string organization_name;
    // A default-constructed organisation has API access unless the caller clears it.
    bool api_access = true;
    std::string account_username;
};
void add_minimax_organisation(Connection& c, const MinimaxOrganisation& organisation);
std::vector<MinimaxOrganisation> minimax_organisations(Connection& c, const std::string& username);
std::optional<MinimaxOrganisation> minimax_organisation(Connection& c,
                                                        std::int64_t organization_id);

// Rows as Minimax names them: CustomerId, Name, TaxNumber, ...
std::vector<json> minimax_suppliers(Connection& c, std::int64_t organization_id);
// Returns the stored row in the same JSON shape as minimax_suppliers, including the CustomerId the
// database assigned. Missing input keys are stored as empty strings.
json add_minimax_supplier(Connection& c, std::int64_t organization_id, const json& supplier);

void add_company(Connection& c, const std::string& country_code, const std::string& vat_id,
                 const json& company);
std::optional<json> company(Connection& c, const std::string& country_code,
                            const std::string& vat_id);

void add_uploaded_log(Connection& c, const std::optional<std::string>& tenant_id,
                      const std::optional<std::string>& user_id, const json& body);
// All uploaded logs, oldest first, with their bodies parsed back into JSON.
std::vector<json> uploaded_logs(Connection& c);
void add_crash_report(Connection& c, int project_id, const std::optional<std::string>& event_id,
                      const json& event);
std::vector<json> crash_reports(Connection& c);

} // namespace korvel::store::outside_store
