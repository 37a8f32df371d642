#pragma once

#include "service/access.h"
#include "service/business_unit_service.h"
#include "service/diagnostics_service.h"
#include "service/minimax_service.h"
#include "service/notification_service.h"
#include "service/outside_systems.h"
#include "service/received_invoice_service.h"
#include "service/registration_service.h"
#include "service/tenant_service.h"
#include "service/user_service.h"

#include <memory>

namespace korvel::service {

// The product's services, over its storage and the outside systems it calls.
struct Services {
    Services(Context& context, const OutsideSystems& outside)
        : context(context), access(context), registration(context, outside), tenants(context),
          business_units(context, outside.minimax), users(context, outside.mail),
          minimax(context, outside.minimax), diagnostics(context),
          notifications(context, outside.mail) {}

    Context& context;
    AccessService access;
    RegistrationService registration;
    TenantService tenants;
    BusinessUnitService business_units;
    UserService users;
    MinimaxService minimax;
    DiagnosticsService diagnostics;
    NotificationService notifications;
    // Made by the App once the data folder and the port are known.
    std::unique_ptr<ReceivedInvoiceService> received_invoices;
};

} // namespace korvel::service
