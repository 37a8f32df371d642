#pragma once

#include "service/context.h"
#include "service/identity/access.h"
#include "service/listing.h"
#include "store/api_key_store.h"

#include <optional>
#include <string>
#include <vector>

namespace korvel::service {

// The members of a key a request may set; absent members stay as they are.
struct ApiKeyInput {
    std::optional<std::string> name;
    std::optional<Role> role;
    // Present with nullopt inside when the request sets "no processing unit".
    std::optional<std::optional<std::string>> processing_business_unit_id;
    std::optional<std::vector<std::string>> authorized_business_unit_ids;
};

// A key as created: the record and the key itself, which is never stored and never shown again.
struct CreatedApiKey {
    store::ApiKey record;
    std::string value;
};

class ApiKeyService {
public:
    explicit ApiKeyService(Context& context) : context_(context) {}

    Listing<store::ApiKey> list(const Caller& caller, const std::optional<store::Page>& page) const;
    store::ApiKey get(const Caller& caller, const std::string& id) const;
    CreatedApiKey create(const Caller& caller, const ApiKeyInput& input);
    store::ApiKey update(const Caller& caller, const std::string& id, const ApiKeyInput& input);
    void set_active(const Caller& caller, const std::string& id, bool active);
    void remove(const Caller& caller, const std::string& id);

    // The key's first characters and asterisks, as long as the key.
    static std::string display_form(const std::string& value);

private:
    store::ApiKey own(store::Connection& c, const Caller& caller, const std::string& id) const;
    void apply(store::Connection& c, const Caller& caller, store::ApiKey& key,
               const ApiKeyInput& input) const;

    Context& context_;
};

} // namespace korvel::service
