/*
 * Reads and writes the rows of the minimax_* tables, company_register, uploaded_logs and
 * crash_reports through a Connection. Each function runs a single statement and binds its
 * arguments to the ? placeholders in the order given. Readers step the returned Statement and copy
 * columns out by index. The two anonymous-namespace readers therefore fix the column order their
 * SELECTs must keep. Logs and crash reports are stored as dumped JSON text, stamped with the
 * clock's current time, and are read back parsed in insertion order by seq.
 */
#include "store/outside_store.h"

#include "core/clock.h"

namespace korvel::store::outside_store {

void add_minimax_account(Connection& c, const std::string& username,
                         const std::string& password_hash) {
    c.execute("INSERT INTO minimax_accounts (username, password_hash) VALUES (?, ?)", username,
              password_hash);
}

// Only the first matching row is read. An unknown username gives nullopt rather than an empty
// hash.
std::optional<std::string> minimax_password_hash(Connection& c, const std::string& username) {
    auto row = c.query("SELECT password_hash FROM minimax_accounts WHERE username = ?", username);
    if (!row.step()) {
        return std::nullopt;
    }
    return row.text(0);
}

// The INSERT lists account_username before organization_name, so the bound values follow that
// order, not the struct's.
void add_minimax_organisation(Connection& c, const MinimaxOrganisation& o) {
    c.execute(
        "INSERT INTO minimax_organisations (organization_id, account_username, organization_name, "
        "api_access) VALUES (?, ?, ?, ?)",
        o.organization_id, o.account_username, o.organization_name, o.api_access);
}

namespace {
// The brace list fills the struct's fields in declaration order: id, name, api_access,
// account_username. Every SELECT passed here must list its columns in that same order.
MinimaxOrganisation read_organisation(const Statement& row) {
    return {row.integer(0), row.text(1), row.boolean(2), row.text(3)};
}
} // namespace

// Yields an empty vector when the user has no organisations. Otherwise the result is sorted by
// organization_id.
std::vector<MinimaxOrganisation> minimax_organisations(Connection& c, const std::string& username) {
    std::vector<MinimaxOrganisation> found;
    auto rows =
        c.query("SELECT organization_id, organization_name, api_access, account_username "
                "FROM minimax_organisations WHERE account_username = ? ORDER BY organization_id",
                username);
    while (rows.step()) {
        found.push_back(read_organisation(rows));
    }
    return found;
}

std::optional<MinimaxOrganisation> minimax_organisation(Connection& c,
                                                        std::int64_t organization_id) {
    auto row = c.query("SELECT organization_id, organization_name, api_access, account_username "
                       "FROM minimax_organisations WHERE organization_id = ?",
                       organization_id);
    if (!row.step()) {
        return std::nullopt;
    }
    return read_organisation(row);
}

namespace {
// Turns a supplier row into the capitalised keys, with street_and_number appearing as "Address".
// The column order must match both the SELECT in minimax_suppliers and the RETURNING list in
// add_minimax_supplier.
json read_supplier(const Statement& row) {
    return {{"CustomerId", row.integer(0)}, {"Name", row.text(1)},
            {"TaxNumber", row.text(2)},     {"Address", row.text(3)},
            {"PostalCode", row.text(4)},    {"City", row.text(5)},
            {"CountryCode", row.text(6)},   {"CurrencyCode", row.text(7)}};
}
} // namespace

std::vector<json> minimax_suppliers(Connection& c, std::int64_t organization_id) {
    std::vector<json> suppliers;
    auto rows =
        c.query("SELECT customer_id, name, tax_number, street_and_number, postal_code, city, "
                "country_code, currency_code FROM minimax_suppliers WHERE organization_id = ? "
                "ORDER BY customer_id",
                organization_id);
    while (rows.step()) {
        suppliers.push_back(read_supplier(rows));
    }
    return suppliers;
}

json add_minimax_supplier(Connection& c, std::int64_t organization_id, const json& s) {
    // A key missing from s becomes an empty string. A key present with a non-string value makes
    // json::value throw.
    auto field = [&](const char* key) { return s.value(key, std::string()); };
    auto row = c.query(
        "INSERT INTO minimax_suppliers (organization_id, name, tax_number, street_and_number, "
        "postal_code, city, country_code, currency_code) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
        "RETURNING customer_id, name, tax_number, street_and_number, postal_code, city, "
        "country_code, currency_code",
        organization_id, field("name"), field("tax_number"), field("street_and_number"),
        field("postal_code"), field("city"), field("country_code"), field("currency_code"));
    // customer_id is not in the insert list, so the database supplies its value. step() exposes
    // the single RETURNING row, which read_supplier copies before run() is called on the
    // statement.
    row.step();
    json supplier = read_supplier(row);
    row.run();
    return supplier;
}

// Missing name, address, city or postal_code keys are stored as empty strings, so company() later
// returns "" for them rather than null.
void add_company(Connection& c, const std::string& country_code, const std::string& vat_id,
                 const json& co) {
    c.execute(
        "INSERT INTO company_register (country_code, vat_id, name, address, city, postal_code) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        country_code, vat_id, co.value("name", ""), co.value("address", ""), co.value("city", ""),
        co.value("postal_code", ""));
}

// Looks the company up by the (country_code, vat_id) pair and returns nullopt when no row matches.
std::optional<json> company(Connection& c, const std::string& country_code,
                            const std::string& vat_id) {
    auto row = c.query("SELECT name, address, city, postal_code FROM company_register "
                       "WHERE country_code = ? AND vat_id = ?",
                       country_code, vat_id);
    if (!row.step()) {
        return std::nullopt;
    }
    return json{{"name", row.text(0)},
                {"address", row.text(1)},
                {"city", row.text(2)},
                {"postal_code", row.text(3)}};
}

// received_at is taken from the clock at insert time, not from the body. The body is stored as its
// dumped text and parsed again by uploaded_logs.
void add_uploaded_log(Connection& c, const std::optional<std::string>& tenant_id,
                      const std::optional<std::string>& user_id, const json& body) {
    c.execute(
        "INSERT INTO uploaded_logs (tenant_id, user_id, received_at, body) VALUES (?, ?, ?, ?)",
        tenant_id, user_id, clock::iso8601(clock::now_ms()), body.dump());
}

// Rows come back oldest first by seq. NULL tenant or user columns become JSON null, so callers can
// tell them apart from empty strings.
std::vector<json> uploaded_logs(Connection& c) {
    std::vector<json> logs;
    auto rows =
        c.query("SELECT tenant_id, user_id, received_at, body FROM uploaded_logs ORDER BY seq");
    while (rows.step()) {
        logs.push_back({{"tenant_id", rows.is_null(0) ? json(nullptr) : json(rows.text(0))},
                        {"user_id", rows.is_null(1) ? json(nullptr) : json(rows.text(1))},
                        {"received_at", rows.text(2)},
                        {"body", json::parse(rows.text(3))}});
    }
    return logs;
}

void add_crash_report(Connection& c, int project_id, const std::optional<std::string>& event_id,
                      const json& event) {
    c.execute(
        "INSERT INTO crash_reports (project_id, event_id, received_at, event) VALUES (?, ?, ?, ?)",
        project_id, event_id, clock::iso8601(clock::now_ms()), event.dump());
}

// Same shape as uploaded_logs. project_id is read as an integer, and a NULL event_id becomes JSON
// null.
std::vector<json> crash_reports(Connection& c) {
    std::vector<json> reports;
    auto rows =
        c.query("SELECT project_id, event_id, received_at, event FROM crash_reports ORDER BY seq");
    while (rows.step()) {
        reports.push_back({{"project_id", rows.integer(0)},
                           {"event_id", rows.is_null(1) ? json(nullptr) : json(rows.text(1))},
                           {"received_at", rows.text(2)},
                           {"event", json::parse(rows.text(3))}});
    }
    return reports;
}

} // namespace korvel::store::outside_store
