#pragma once

#include "service/context.h"
#include "service/identity/access.h"
#include "service/listing.h"
#include "service/organisation/configuration.h"
#include "service/outside_systems.h"
#include "store/business_unit_record.h"

namespace korvel::service {

// The members of a business unit a request may set; absent members stay as they are. The inner
// optional of `vat_id` and `inbox_email` is empty when the request clears them.
struct BusinessUnitInput {
    std::optional<std::string> name;
    std::optional<std::string> integration_type;
    std::optional<std::string> ident;
    std::optional<std::optional<std::string>> vat_id;
    std::optional<std::optional<std::string>> inbox_email;
    std::optional<bool> read_inbox;
    std::optional<bool> extract_line_items;
    std::optional<json> notification_configuration;
    std::optional<configuration::Integration> integration;
};

struct ListedBusinessUnit {
    store::ListedUnit unit;
    // Only when asked for.
    std::optional<int> invoices_waiting_review;
};

class BusinessUnitService {
public:
    BusinessUnitService(Context& context, const Minimax& minimax)
        : context_(context), minimax_(minimax) {}

    Listing<ListedBusinessUnit> list(const Caller& caller, bool count_waiting_review,
                                     const std::optional<store::Page>& page) const;
    store::BusinessUnit get(const Caller& caller, const std::string& id) const;
    store::BusinessUnit create(const Caller& caller, const BusinessUnitInput& input);
    store::BusinessUnit update(const Caller& caller, const std::string& id,
                               const BusinessUnitInput& input);
    void remove(const Caller& caller, const std::string& id);
    void set_active(const Caller& caller, const std::string& id, bool active);
    // Whether `email` may be the import mailbox of the unit `unit_id` (or of a new unit).
    bool validate_email(const Caller& caller, const std::string& email,
                        const std::optional<std::string>& unit_id) const;

    // The unit `id` if it is of the caller's tenant and visible to the caller; otherwise 404.
    static store::BusinessUnit visible(store::Connection& c, const Caller& caller,
                                       const std::string& id);

private:
    void apply(store::Connection& c, store::BusinessUnit& unit, const BusinessUnitInput& input,
               bool creating) const;
    bool valid_inbox(const std::string& email) const;

    Context& context_;
    const Minimax& minimax_;
};

} // namespace korvel::service
