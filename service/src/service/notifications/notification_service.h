#pragma once

#include "service/context.h"
#include "service/outside_systems.h"

#include <nlohmann/json.hpp>

#include <string>

namespace korvel::service {

// The e-mails a tenant asked for about its documents, sent as its business unit's own
// notification settings say or, when the unit has none, as the tenant's do.
class NotificationService {
public:
    NotificationService(Context& context, Mailer& mail) : context_(context), mail_(mail) {}

    // A new document was received; `invoice_id` names its record.
    void document_received(const std::string& invoice_id);

    // The settings that apply to a unit: its own, or its tenant's when it has none.
    static const nlohmann::json& effective(const nlohmann::json& unit_settings,
                                           const nlohmann::json& tenant_settings);

private:
    Context& context_;
    Mailer& mail_;
};

} // namespace korvel::service
