#pragma once

#include "service/context.h"
#include "service/outside_systems.h"
#include "standins/company_register.h"
#include "standins/hosted_sign_in_service.h"
#include "standins/identity_service.h"
#include "standins/minimax.h"
#include "standins/oppis.h"
#include "standins/outbox.h"

#include <httplib.h>

namespace korvel::standins {

// The outside systems the local service stands in for: the user pool with its hosted sign-in,
// the outbox of mails, the company register, Minimax, OpPIS, the crash-report intake and the update
// feed.
struct StandIns {
    StandIns(service::Context& context, std::optional<std::filesystem::path> mailbox)
        : context(context),
          // A system sender: the service's own mail intake never answers it.
          outbox(std::move(mailbox), "noreply@" + context.settings.service_mail_domain),
          identity(context, outbox), hosted_sign_in(context, identity),
          company_register(context.db), minimax(context.db) {}

    service::OutsideSystems outside() {
        return {outbox, identity, company_register, minimax, oppis};
    }

    service::Context& context;
    Outbox outbox;
    IdentityService identity;
    HostedSignInService hosted_sign_in;
    CompanyRegister company_register;
    Minimax minimax;
    Oppis oppis;
};

// Their addresses; with `test_endpoints` also the read-back of mails and crash reports.
void add_routes(httplib::Server& server, StandIns& standins, bool test_endpoints);

void add_identity_routes(httplib::Server& server, StandIns& standins);
void add_crash_intake_routes(httplib::Server& server, StandIns& standins);
nlohmann::json crash_reports(store::Connection& c);

} // namespace korvel::standins
