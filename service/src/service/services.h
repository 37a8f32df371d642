/*
 * Bundles the product's services into one struct, built from one Context and the outside systems.
 * The value members are built in the constructor, each given the same Context and, where it calls
 * one, the outside system it needs. The pointer members start empty and are set later from outside
 * this struct. Members are destroyed in reverse order of declaration.
 */
#pragma once

#include "service/identity/access.h"
#include "service/identity/api_key_service.h"
#include "service/identity/registration_service.h"
#include "service/integrations/mail_drop.h"
#include "service/integrations/minimax_service.h"
#include "service/integrations/webhook_service.h"
#include "service/invoices/received_invoice_service.h"
#include "service/notifications/daily_summary.h"
#include "service/notifications/notification_service.h"
#include "service/organisation/analytics_service.h"
#include "service/organisation/billing_service.h"
#include "service/organisation/business_unit_service.h"
#include "service/organisation/diagnostics_service.h"
#include "service/organisation/tenant_service.h"
#include "service/organisation/user_service.h"
#include "service/outside_systems.h"
#include "service/periodic.h"

#include <memory>

namespace korvel::service {

// The product's services, over its storage and the outside systems it calls.
struct Services {
    // Members are built in declaration order, not the order of this list, so a service that took
    // another member as an argument would need to be declared after it.
    Services(Context& context, const OutsideSystems& outside)
        : context(context), access(context), registration(context, outside),
          tenants(context, outside.oppis), business_units(context, outside.minimax),
          users(context, outside.mail), api_keys(context), minimax(context, outside.minimax),
          diagnostics(context), analytics(context), notifications(context, outside.mail) {}

    // The other services hold the same Context, so it has to outlive the whole struct.
    Context& context;
    AccessService access;
    RegistrationService registration;
    TenantService tenants;
    BusinessUnitService business_units;
    UserService users;
    ApiKeyService api_keys;
    MinimaxService minimax;
    DiagnosticsService diagnostics;
    AnalyticsService analytics;
    NotificationService notifications;
    // Made by the App once the data folder and the port are known.
    std::unique_ptr<ReceivedInvoiceService> received_invoices;
    // Reverse destruction resets each pointer member before the ones declared above it and before
    // every value service.
    std::unique_ptr<WebhookDelivery> webhook_delivery;
    std::unique_ptr<WebhookService> webhooks;
    std::unique_ptr<BillingService> billing;
    std::unique_ptr<DailySummary> daily_summary;
    std::unique_ptr<Periodic> daily_summary_round;
    std::unique_ptr<MailIntake> mail_intake;
    std::unique_ptr<MailDrop> mail_drop; // last, so it stops before what it feeds
};

} // namespace korvel::service
