#pragma once

#include "service/access.h"
#include "service/context.h"

#include <optional>

namespace korvel::service {

class TenantService {
public:
    explicit TenantService(Context& context) : context_(context) {}

    json me(const Caller& caller) const;
    json list(const Caller& caller, const std::optional<store::Page>& page) const;
    json get(const Caller& caller, const std::string& id) const;
    json create(const Caller& caller, const json& body);
    // `tenant_id` from the query, else the tenant the caller acts on.
    json update(const Caller& caller, const std::optional<std::string>& tenant_id,
                const json& body);
    void remove(const Caller& caller, const std::string& id);
    void set_active(const Caller& caller, const std::string& id, const json& body);
    json update_profile(const Caller& caller, const std::string& id, const json& body);

    static json to_json(const store::Tenant& tenant);

private:
    // The tenant `id` if the caller may manage it; otherwise 404, so other tenants stay invisible.
    store::Tenant managed(store::Connection& c, const Caller& caller, const std::string& id) const;

    Context& context_;
};

} // namespace korvel::service
