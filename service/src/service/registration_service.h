#pragma once

#include "service/context.h"
#include "service/outside_systems.h"

namespace korvel::service {

// The public calls: company sign-in lookup, sign-up, its confirmation and the VAT number check.
class RegistrationService {
public:
    RegistrationService(Context& context, const OutsideSystems& outside)
        : context_(context), user_pool_(outside.user_pool),
          company_register_(outside.company_register) {}

    json provider_login(const std::string& email) const;
    json sign_up(const json& body);
    void confirm_sign_up(const json& body);
    json validate_vat_id(const std::string& vat_id, const std::string& country_code) const;

private:
    Context& context_;
    UserPool& user_pool_;
    CompanyRegister& company_register_;
};

} // namespace korvel::service
