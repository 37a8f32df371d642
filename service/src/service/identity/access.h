#pragma once

#include "service/context.h"
#include "store/user_record.h"

#include <optional>
#include <string>

namespace korvel::service {

using store::Role;

// Who is calling, checked against the database on every request.
struct Caller {
    store::User user;
    // The tenant the call acts on: the user's own, or for ADMIN the overridden one.
    std::string tenant_id;
    // A program calling with an API key that names the unit its documents are filed under.
    std::optional<std::string> processing_unit;

    // The caller's role is `least` or one above it.
    bool at_least(Role least) const { return user.role >= least; }
    bool is_admin() const { return user.role == Role::admin; }
    bool sees_all_units() const;
    // nullopt when every unit of the tenant is visible.
    std::optional<std::vector<std::string>> visible_units() const;
    bool may_see_unit(const std::string& unit_id) const;
};

class AccessService {
public:
    explicit AccessService(Context& context) : context_(context) {}

    // From the Authorization header (the ID token) and X-Override-Tenant-Id; throws 401/403/404.
    Caller authenticate(const std::string& authorization,
                        const std::optional<std::string>& override_tenant) const;
    // A program's API key acts with the key's own role and units; throws 401/403/404.
    Caller authenticate_key(const std::string& key,
                            const std::optional<std::string>& override_tenant) const;

private:
    Context& context_;
};

// Refuses (403) a caller whose role is below `least`.
void require_role(const Caller& caller, Role least);

} // namespace korvel::service
