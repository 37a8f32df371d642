/*
 * Bundles the services one request handler needs around a single shared Context, together with the
 * recorder of request headers. Services is built once and then referenced by the handlers. The
 * received-invoice service is created later, so it stays null until then.
 */
#pragma once

#include "service/access.h"
#include "service/business_unit_service.h"
#include "service/hosted_sign_in_service.h"
#include "service/identity_service.h"
#include "service/minimax_service.h"
#include "service/received_invoice_service.h"
#include "service/registration_service.h"
#include "service/tenant_service.h"
#include "service/user_service.h"

#include <deque>
#include <mutex>

namespace korvel::app {

// The application headers of each request, kept for the end-to-end tests.
class RequestRecorder {
public:
    void record(nlohmann::json entry);
    nlohmann::json entries() const;
    void clear();

private:
    // The mutex is mutable so that the const entries() can lock it too.
    mutable std::mutex mutex_;
    std::deque<nlohmann::json> entries_;
};

struct Services {
    // Members are initialised in declaration order. identity is declared before hosted_sign_in and
    // registration, which receive it, so that order must be kept.
    explicit Services(service::Context& context)
        : context(context), access(context), identity(context), hosted_sign_in(context, identity),
          registration(context, identity), tenants(context), business_units(context),
          users(context), minimax(context) {}

    service::Context& context;
    service::AccessService access;
    service::IdentityService identity;
    service::HostedSignInService hosted_sign_in;
    service::RegistrationService registration;
    service::TenantService tenants;
    service::BusinessUnitService business_units;
    service::UserService users;
    service::MinimaxService minimax;
    // Made by the App once the data folder and the port are known.
    std::unique_ptr<service::ReceivedInvoiceService> received_invoices;
    RequestRecorder recorder;
};

} // namespace korvel::app
