#pragma once

#include "service/context.h"
#include "service/identity_service.h"

namespace korvel::service {

// The public calls: company sign-in lookup, sign-up, its confirmation and the VAT number check.
class RegistrationService {
public:
    RegistrationService(Context& context, IdentityService& identity)
        : context_(context), identity_(identity) {}

    json provider_login(const std::string& email) const;
    json sign_up(const json& body);
    void confirm_sign_up(const json& body);
    json validate_vat_id(const std::string& vat_id, const std::string& country_code) const;

private:
    Context& context_;
    IdentityService& identity_;
};

} // namespace korvel::service
