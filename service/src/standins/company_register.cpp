/*
 * Answers VAT lookups from the company_register table. find reads in a transaction of its own,
 * while add writes through a connection the caller already holds.
 */
#include "standins/company_register.h"

namespace korvel::standins {

std::optional<service::Company> CompanyRegister::find(const std::string& country_code,
                                                      const std::string& vat_id) const {
    return db_.read([&](store::Connection& c) -> std::optional<service::Company> {
        auto row = c.query("SELECT name, address, city, postal_code FROM company_register "
                           "WHERE country_code = ? AND vat_id = ?",
                           country_code, vat_id);
        // Only the first matching row is used; no matching row gives nullopt.
        if (!row.step()) {
            return std::nullopt;
        }
        return service::Company{row.text(0), row.text(1), row.text(2), row.text(3)};
    });
}

// Static and bound to the caller's connection, so the row lands in whatever write the caller has
// open.
void CompanyRegister::add(store::Connection& c, const std::string& country_code,
                          const std::string& vat_id, const service::Company& company) {
    c.execute(
        "INSERT INTO company_register (country_code, vat_id, name, address, city, postal_code) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        country_code, vat_id, company.name, company.address, company.city, company.postal_code);
}

} // namespace korvel::standins
