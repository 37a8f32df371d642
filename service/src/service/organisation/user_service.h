#pragma once

#include "service/context.h"
#include "service/identity/access.h"
#include "service/listing.h"
#include "service/outside_systems.h"
#include "store/user_record.h"

namespace korvel::service {

// The members of a user a request may set; absent members stay as they are.
struct UserInput {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<Role> role;
    std::optional<std::vector<std::string>> authorized_business_unit_ids;
    std::optional<std::string> locale;
};

class UserService {
public:
    UserService(Context& context, Mailer& mail) : context_(context), mail_(mail) {}

    Listing<store::User> list(const Caller& caller, const std::optional<store::Page>& page) const;
    store::User get(const Caller& caller, const std::string& id) const;
    // New accounts get a temporary password by mail and must choose their own at first sign-in.
    store::User create(const Caller& caller, const UserInput& input);
    store::User update(const Caller& caller, const std::string& id, const UserInput& input);
    void set_active(const Caller& caller, const std::string& id, bool active);
    void remove(const Caller& caller, const std::string& id);

    // "*" alone, or ids of units of the tenant.
    static std::vector<std::string> checked_units(store::Connection& c,
                                                  const std::string& tenant_id,
                                                  const std::vector<std::string>& ids);

private:
    // Another user of the caller's tenant whom the caller outranks or equals; 404 or 403 otherwise.
    store::User manageable(store::Connection& c, const Caller& caller, const std::string& id) const;

    Context& context_;
    Mailer& mail_;
};

} // namespace korvel::service
