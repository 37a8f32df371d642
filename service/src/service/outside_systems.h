#pragma once

#include "store/database.h"
#include "store/user_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the product asks of the systems outside it. The local service answers these with its own
// stand-ins; the product's rules see only these interfaces.
namespace korvel::service {

// Mail to a person: a confirmation code, a reset code or a temporary password.
class Mailer {
public:
    virtual ~Mailer() = default;
    // `kind` is reset_password, confirm_sign_up, temporary_password, new_document,
    // auto_response, daily_summary, duplicate_invoice or document_rejected.
    virtual void send(const std::string& to, const std::string& kind,
                      const std::string& secret) = 0;
};

// The user pool's one-time codes, kept in the database the caller's transaction is on.
class UserPool {
public:
    enum class CodeCheck { accepted, mismatch, expired, too_many_attempts };

    virtual ~UserPool() = default;
    virtual void send_code(store::Connection& c, const store::User& user,
                           const std::string& purpose) = 0;
    virtual CodeCheck check_code(store::Connection& c, const std::string& user_id,
                                 const std::string& purpose, const std::string& code) = 0;
};

struct Company {
    std::string name;
    std::string address;
    std::string city;
    std::string postal_code;
};

class CompanyRegister {
public:
    virtual ~CompanyRegister() = default;
    // `vat_id` is the number's digits without the country prefix.
    virtual std::optional<Company> find(const std::string& country_code,
                                        const std::string& vat_id) const = 0;
};

struct MinimaxOrganisation {
    std::int64_t organization_id = 0;
    std::string organization_name;
    bool api_access = true;
    std::string account_username;
};

struct MinimaxSupplier {
    std::int64_t customer_id = 0;
    std::string name;
    std::string tax_number;
    std::string street_and_number;
    std::string postal_code;
    std::string city;
    std::string country_code;
    std::string currency_code;
};

// The Minimax accounting API as far as the product uses it.
class Minimax {
public:
    virtual ~Minimax() = default;
    virtual bool credentials_valid(const std::string& username,
                                   const std::string& secret) const = 0;
    virtual std::vector<MinimaxOrganisation> organisations(const std::string& username) const = 0;
    virtual std::optional<MinimaxOrganisation> organisation(std::int64_t organization_id) const = 0;
    virtual std::vector<MinimaxSupplier> suppliers(std::int64_t organization_id) const = 0;
    // Returns the supplier with the id Minimax gave it.
    virtual MinimaxSupplier add_supplier(std::int64_t organization_id,
                                         const MinimaxSupplier& supplier) = 0;
};

// A webhook address whose host was resolved and checked: the call goes to `address` (numeric)
// while the request and the certificate name `host`.
struct WebhookTarget {
    std::string url;
    std::string host;
    int port = 0;
    std::string address;
};

// What a receiver of a webhook delivery answered: its status when one came, and what went wrong
// in words that name no connection-level cause (they are shown to the tenant).
struct WebhookAnswer {
    enum class Failure { none, no_answer, answer_too_large };
    std::optional<int> status;
    Failure failure = Failure::none;
};

// Delivers a webhook call over HTTP(S) to the checked address only; never follows redirects and
// ends every call within its own deadline.
class WebhookTransport {
public:
    virtual ~WebhookTransport() = default;
    virtual WebhookAnswer post(const WebhookTarget& target,
                               const std::vector<std::pair<std::string, std::string>>& headers,
                               const std::string& body) = 0;
};

// OpPIS, the accounting portal whose users may connect their organisation to the service.
class Oppis {
public:
    virtual ~Oppis() = default;
    virtual bool knows_user(const std::string& email) const = 0;
};

struct OutsideSystems {
    Mailer& mail;
    UserPool& user_pool;
    CompanyRegister& company_register;
    Minimax& minimax;
    Oppis& oppis;
};

} // namespace korvel::service
