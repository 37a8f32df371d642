/*
 * Declares the service behind a tenant's business units: calls to list, read, create, change,
 * remove and activate units and to check an address for a unit. Each call takes the Caller it acts
 * for. The static visible and to_json let other services find a unit within the caller's reach and
 * render it. The service keeps only references to the Context and Minimax it is built with.
 */
#pragma once

#include "service/access.h"
#include "service/context.h"
#include "service/outside_systems.h"

namespace korvel::service {

class BusinessUnitService {
public:
    BusinessUnitService(Context& context, const Minimax& minimax)
        : context_(context), minimax_(minimax) {}

    json list(const Caller& caller, bool count_waiting_review,
              const std::optional<store::Page>& page) const;
    json get(const Caller& caller, const std::string& id) const;
    json create(const Caller& caller, const json& body);
    json update(const Caller& caller, const std::string& id, const json& body);
    void remove(const Caller& caller, const std::string& id);
    void set_active(const Caller& caller, const std::string& id, const json& body);
    json validate_email(const Caller& caller, const std::string& email,
                        const std::optional<std::string>& unit_id) const;

    // The unit `id` if it is of the caller's tenant and visible to the caller; otherwise 404.
    static store::BusinessUnit visible(store::Connection& c, const Caller& caller,
                                       const std::string& id);
    static json to_json(const store::BusinessUnit& unit);

private:
    void apply(store::Connection& c, store::BusinessUnit& unit, const json& body,
               bool creating) const;
    bool valid_inbox(const std::string& email) const;

    // Both members are references, so the Context and the Minimax must outlive the service.
    Context& context_;
    const Minimax& minimax_;
};

} // namespace korvel::service
