#pragma once

#include "service/outside_systems.h"
#include "store/database.h"

namespace korvel::standins {

// The company register's VAT lookup, answered from the demo companies in the database.
class CompanyRegister : public service::CompanyRegister {
public:
    explicit CompanyRegister(store::Database& db) : db_(db) {}

    std::optional<service::Company> find(const std::string& country_code,
                                         const std::string& vat_id) const override;

    static void add(store::Connection& c, const std::string& country_code,
                    const std::string& vat_id, const service::Company& company);

private:
    store::Database& db_;
};

} // namespace korvel::standins
