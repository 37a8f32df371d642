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

    struct SignUp {
        std::string vat_id;
        std::string email;
        std::string password;
        std::string locale = "sl";
    };

    // The name of the company sign-in for the address's domain; 403 when there is none.
    std::string provider_login(const std::string& email) const;
    // Makes the tenant and its first administrator, unconfirmed; returns the user's id.
    std::string sign_up(const SignUp& request);
    void confirm_sign_up(const std::string& username, const std::string& code);
    // The registered company, or nullopt when the register does not know the number.
    std::optional<Company> validate_vat_id(const std::string& vat_id,
                                           const std::string& country_code) const;

private:
    Context& context_;
    UserPool& user_pool_;
    CompanyRegister& company_register_;
};

} // namespace korvel::service
