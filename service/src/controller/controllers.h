#pragma once

#include "app/services.h"

#include <httplib.h>

namespace korvel::controller {

void add_identity_routes(httplib::Server& server, app::Services& services);
void add_public_routes(httplib::Server& server, app::Services& services);
void add_tenant_routes(httplib::Server& server, app::Services& services);
void add_business_unit_routes(httplib::Server& server, app::Services& services);
void add_user_routes(httplib::Server& server, app::Services& services);
void add_received_invoice_routes(httplib::Server& server, app::Services& services);
void add_diagnostics_routes(httplib::Server& server, app::Services& services);
void add_test_routes(httplib::Server& server, app::Services& services);

} // namespace korvel::controller
