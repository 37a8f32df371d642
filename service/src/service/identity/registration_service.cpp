/*
 * Handles the public calls around registration. Sign-up checks the address and the password policy
 * and hashes the password. In one write it then makes a tenant with default configuration and its
 * unconfirmed tenant_admin user, and sends a confirmation code. confirm_sign_up checks that code
 * through the user pool and marks the account confirmed. The refusals are shaped so they do not
 * reveal whether an address has an account.
 */
#include "service/identity/registration_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "service/identity/password.h"
#include "service/organisation/configuration.h"
#include "store/tenant_store.h"
#include "store/user_store.h"

#include <regex>

namespace korvel::service {

using store::Connection;

namespace {
const std::regex email_pattern(R"(^[^\s@]+@([^\s@]+\.[^\s@]+)$)");
}

std::string RegistrationService::provider_login(const std::string& email) const {
    std::smatch match;
    if (!std::regex_match(email, match, email_pattern)) {
        throw validation_error("email", "Not an e-mail address.");
    }
    // By the domain of the address, so the answer says nothing about whether the person has an
    // account.
    const auto provider = context_.db.read(
        [&](Connection& c) { return store::tenant_store::provider_for_domain(c, match[1].str()); });
    if (!provider) {
        throw ApiError(403, "NO_IDENTITY_PROVIDER",
                       "No company sign-in is configured for this address.");
    }
    return *provider;
}

std::string RegistrationService::sign_up(const SignUp& request) {
    const std::string& vat_id = request.vat_id;
    const std::string& email = request.email;
    const std::string& secret = request.password;
    const std::string& locale = request.locale;
    if (!std::regex_match(email, email_pattern)) {
        throw validation_error("email", "Not an e-mail address.");
    }
    if (const auto failure = password::policy_failure(secret); !failure.empty()) {
        throw ApiError(400, "INVALID_PASSWORD", failure);
    }
    // Argon2id is slow by design; hashing here, before the write opens, keeps the transaction
    // short.
    const std::string hash = password::hash(secret);
    const auto now = clock::iso8601(clock::now_ms());
    return context_.db.write([&](Connection& c) {
        // The duplicate check runs in the same write as the inserts, and a taken address throws
        // 409 before any tenant is made.
        if (store::user_store::find_by_login(c, email)) {
            throw ApiError(409, "ALREADY_EXISTS",
                           "A user with this e-mail address already exists.");
        }
        std::string digits;
        // Only the digits of the VAT id are looked up, and always in the "SI" register, so "SI
        // 12345678" looks up "12345678". Without a match, the tenant is named by the e-mail
        // address.
        std::copy_if(vat_id.begin(), vat_id.end(), std::back_inserter(digits), ::isdigit);
        const auto company = company_register_.find("SI", digits);
        store::Tenant tenant;
        tenant.aggregate_id = crypto::uuid4();
        tenant.name = company ? company->name : email;
        tenant.language = locale;
        tenant.integration_type = "ESLOG";
        tenant.export_configuration = {{"name", "ApiExportConfigurationDto"},
                                       {"export_eslog_envelope", false}};
        // The processing configuration comes from reading a minimal integration document, so it
        // takes whatever defaults read_integration fills in.
        tenant.processing_configuration =
            configuration::read_integration(
                {{"processing_configuration", {{"name", "ProcessingConfigurationDto"}}}}, true)
                .processing_configuration;
        tenant.notification_configuration = configuration::default_notifications();
        tenant.vat_id = vat_id;
        tenant.owner_email = email;
        tenant.created_at = tenant.updated_at = now;
        store::tenant_store::insert(c, tenant);

        store::User user;
        user.aggregate_id = crypto::uuid4();
        user.tenant_id = tenant.aggregate_id;
        // Self-registered accounts are named by their id, as the activation link carries it.
        user.name = user.aggregate_id;
        user.email = email;
        user.role = store::Role::tenant_admin;
        user.locale = locale;
        user.password_hash = hash;
        user.account_status = store::AccountStatus::unconfirmed;
        // password_set_at is in seconds, while the created and updated times are ISO strings built
        // from milliseconds.
        user.password_set_at = clock::now_s();
        user.created_at = user.updated_at = now;
        store::user_store::insert(c, user);
        // The code is sent inside the write, using the same connection that inserted the new user.
        user_pool_.send_code(c, user, "confirm_sign_up");
        return user.aggregate_id;
    });
}

void RegistrationService::confirm_sign_up(const std::string& username, const std::string& code) {
    using Check = UserPool::CodeCheck;
    // Wrong codes must stay counted, so refusals are thrown after the transaction commits.
    const Check outcome = context_.db.write([&](Connection& c) {
        auto user = store::user_store::find_by_login(c, username);
        // Unknown accounts and accounts already confirmed report mismatch, the same as a wrong
        // code.
        if (!user || user->account_status != store::AccountStatus::unconfirmed) {
            return Check::mismatch;
        }
        const Check check = user_pool_.check_code(c, user->aggregate_id, "confirm_sign_up", code);
        if (check == Check::accepted) {
            user->account_status = store::AccountStatus::confirmed;
            user->updated_at = clock::iso8601(clock::now_ms());
            store::user_store::update(c, *user);
        }
        return check;
    });
    switch (outcome) {
    case Check::accepted:
        return;
    case Check::expired:
        throw ApiError(400, "EXPIRED_CODE", "The confirmation code has expired.");
    case Check::too_many_attempts:
        throw ApiError(400, "LIMIT_EXCEEDED", "Too many wrong codes; request a new one.");
    case Check::mismatch:
        break;
    }
    // One refusal for unknown accounts and wrong codes alike, so the call cannot find accounts.
    throw ApiError(400, "CODE_MISMATCH", "The confirmation code is not valid.");
}

std::optional<Company> RegistrationService::validate_vat_id(const std::string& vat_id,
                                                            const std::string& country_code) const {
    // vat_id must be 6 to 20 digits with no country prefix or spaces; country_code must be two
    // upper-case letters.
    if (!std::regex_match(vat_id, std::regex("^[0-9]{6,20}$"))) {
        throw validation_error("vat_id", "The VAT number is its digits.");
    }
    if (!std::regex_match(country_code, std::regex("^[A-Z]{2}$"))) {
        throw validation_error("country_code", "The country is a two-letter code.");
    }
    return company_register_.find(country_code, vat_id);
}

} // namespace korvel::service
