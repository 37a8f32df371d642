#pragma once

#include "service/context.h"
#include "service/identity/access.h"
#include "service/listing.h"
#include "service/organisation/configuration.h"
#include "service/outside_systems.h"
#include "store/tenant_record.h"

#include <optional>

namespace korvel::service {

// The members of a tenant a request may set; absent members stay as they are.
struct TenantInput {
    std::optional<std::string> name;
    std::optional<std::string> language;
    std::optional<std::string> integration_type;
    std::optional<bool> setup_completed;
    std::optional<bool> reject_incomplete_documents;
    std::optional<bool> auto_confirm_eslog_invoices;
    std::optional<bool> developer_mode;
    std::optional<std::string> vat_id;
    std::optional<json> notification_configuration;
    std::optional<configuration::Integration> integration;
    // The record's `updated_at` as the client last read it: a newer record is not written over.
    std::optional<std::string> read_version;
};

class TenantService {
public:
    TenantService(Context& context, const Oppis& oppis) : context_(context), oppis_(oppis) {}

    store::Tenant me(const Caller& caller) const;
    Listing<store::Tenant> list(const Caller& caller, const std::optional<store::Page>& page) const;
    store::Tenant get(const Caller& caller, const std::string& id) const;
    store::Tenant create(const Caller& caller, const TenantInput& input);
    // `tenant_id` from the query, else the tenant the caller acts on.
    store::Tenant update(const Caller& caller, const std::optional<std::string>& tenant_id,
                         const TenantInput& input);
    void remove(const Caller& caller, const std::string& id);
    void set_active(const Caller& caller, const std::string& id, bool active);
    // `profile` as configuration::read_profile checked it.
    store::Tenant update_profile(const Caller& caller, const std::string& id, const json& profile);
    // Connects the caller's tenant to OpPIS; 400 OPPIS_USER_NOT_FOUND when OpPIS does not know
    // the caller.
    void finish_oppis_integration(const Caller& caller);

private:
    // The tenant `id` if the caller may manage it; otherwise 404, so other tenants stay invisible.
    store::Tenant managed(store::Connection& c, const Caller& caller, const std::string& id) const;
    void apply(store::Tenant& tenant, const TenantInput& input, bool operator_edit,
               bool creating) const;

    Context& context_;
    const Oppis& oppis_;
};

} // namespace korvel::service
