/*
 * Reads and writes the Minimax tables that stand in for the accounting system: accounts with
 * password hashes, the organisations each account may reach, and each organisation's suppliers.
 * The instance methods open their own read or write on the database, while the static `add_*`
 * methods take a Connection so that callers can seed data inside a write they already hold. Every
 * query reads columns in a fixed order, and the row readers below take them back by position, so a
 * column list and its reader must change together.
 */
#include "standins/minimax.h"

#include "service/identity/password.h"

namespace korvel::standins {

using service::MinimaxOrganisation;
using service::MinimaxSupplier;
using store::Connection;
using store::Statement;

namespace {
// Ends in a space so that callers can append a WHERE clause directly; its column order is the
// order read_organisation reads by index.
constexpr const char* organisation_columns =
    "SELECT organization_id, organization_name, api_access, account_username "
    "FROM minimax_organisations ";

// Builds the result in the order of organisation_columns: id, name, API access flag, then owning
// account.
MinimaxOrganisation read_organisation(const Statement& row) {
    return {row.integer(0), row.text(1), row.boolean(2), row.text(3)};
}

// Expects the eight supplier columns in the order the SELECT in suppliers() and the RETURNING
// clause in add_supplier both list them.
MinimaxSupplier read_supplier(const Statement& row) {
    return {row.integer(0), row.text(1), row.text(2), row.text(3),
            row.text(4),    row.text(5), row.text(6), row.text(7)};
}
} // namespace

// An unknown username yields no hash and returns false without calling verify, so a missing
// account and a wrong secret look the same to the caller.
bool Minimax::credentials_valid(const std::string& username, const std::string& secret) const {
    const auto hash = db_.read([&](Connection& c) -> std::optional<std::string> {
        auto row =
            c.query("SELECT password_hash FROM minimax_accounts WHERE username = ?", username);
        return row.step() ? std::optional(row.text(0)) : std::nullopt;
    });
    return hash && service::password::verify(*hash, secret);
}

// Returns an empty vector when the account owns no organisations; rows come in organization_id
// order, so the list is stable between calls.
std::vector<MinimaxOrganisation> Minimax::organisations(const std::string& username) const {
    return db_.read([&](Connection& c) {
        std::vector<MinimaxOrganisation> found;
        auto rows = c.query((std::string(organisation_columns) +
                             "WHERE account_username = ? ORDER BY organization_id")
                                .c_str(),
                            username);
        while (rows.step()) {
            found.push_back(read_organisation(rows));
        }
        return found;
    });
}

// Looks up by id alone, without checking which account owns the organisation.
std::optional<MinimaxOrganisation> Minimax::organisation(std::int64_t organization_id) const {
    return db_.read([&](Connection& c) -> std::optional<MinimaxOrganisation> {
        auto row =
            c.query((std::string(organisation_columns) + "WHERE organization_id = ?").c_str(),
                    organization_id);
        return row.step() ? std::optional(read_organisation(row)) : std::nullopt;
    });
}

// An unknown organisation gives an empty list rather than an error.
std::vector<MinimaxSupplier> Minimax::suppliers(std::int64_t organization_id) const {
    return db_.read([&](Connection& c) {
        std::vector<MinimaxSupplier> suppliers;
        auto rows =
            c.query("SELECT customer_id, name, tax_number, street_and_number, postal_code, city, "
                    "country_code, currency_code FROM minimax_suppliers WHERE organization_id = ? "
                    "ORDER BY customer_id",
                    organization_id);
        while (rows.step()) {
            suppliers.push_back(read_supplier(rows));
        }
        return suppliers;
    });
}

// Wraps the static overload in a write of its own, so the insert and the read-back of the new row
// happen together.
MinimaxSupplier Minimax::add_supplier(std::int64_t organization_id,
                                      const MinimaxSupplier& supplier) {
    return db_.write([&](Connection& c) { return add_supplier(c, organization_id, supplier); });
}

// Expects `password_hash` to be already hashed, in the form credentials_valid later passes to
// password::verify.
void Minimax::add_account(Connection& c, const std::string& username,
                          const std::string& password_hash) {
    c.execute("INSERT INTO minimax_accounts (username, password_hash) VALUES (?, ?)", username,
              password_hash);
}

// Does not store any supplier rows; those are added separately with add_supplier.
void Minimax::add_organisation(Connection& c, const MinimaxOrganisation& o) {
    c.execute(
        "INSERT INTO minimax_organisations (organization_id, account_username, organization_name, "
        "api_access) VALUES (?, ?, ?, ?)",
        o.organization_id, o.account_username, o.organization_name, o.api_access);
}

// customer_id is not among the inserted columns, so the database assigns it, and the RETURNING row
// brings it back together with the stored values.
MinimaxSupplier Minimax::add_supplier(Connection& c, std::int64_t organization_id,
                                      const MinimaxSupplier& s) {
    auto row = c.query(
        "INSERT INTO minimax_suppliers (organization_id, name, tax_number, street_and_number, "
        "postal_code, city, country_code, currency_code) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
        "RETURNING customer_id, name, tax_number, street_and_number, postal_code, city, "
        "country_code, currency_code",
        organization_id, s.name, s.tax_number, s.street_and_number, s.postal_code, s.city,
        s.country_code, s.currency_code);
    // Steps onto the single RETURNING row before reading it; read_supplier then takes its columns
    // by position.
    row.step();
    MinimaxSupplier added = read_supplier(row);
    // Called only after the returned row has been copied into `added`.
    row.run();
    return added;
}

} // namespace korvel::standins
