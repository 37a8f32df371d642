#pragma once

#include "service/access.h"
#include "service/context.h"
#include "service/outside_systems.h"

namespace korvel::service {

class UserService {
public:
    UserService(Context& context, Mailer& mail) : context_(context), mail_(mail) {}

    json list(const Caller& caller, const std::optional<store::Page>& page) const;
    json get(const Caller& caller, const std::string& id) const;
    // New accounts get a temporary password by mail and must choose their own at first sign-in.
    json create(const Caller& caller, const json& body);
    json update(const Caller& caller, const std::string& id, const json& body);
    void set_active(const Caller& caller, const std::string& id, const json& body);
    void remove(const Caller& caller, const std::string& id);

    static json to_json(const store::User& user);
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
