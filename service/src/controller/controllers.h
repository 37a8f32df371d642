/*
 * Declares the functions that register each area's routes on the HTTP server. Each one takes the
 * shared services, which its handlers capture by reference. Only the test routes also take the
 * request recorder.
 */
#pragma once

#include "controller/request_recorder.h"
#include "service/services.h"

#include <httplib.h>

namespace korvel::controller {

void add_public_routes(httplib::Server& server, service::Services& services);
void add_tenant_routes(httplib::Server& server, service::Services& services);
void add_billing_routes(httplib::Server& server, service::Services& services);
void add_business_unit_routes(httplib::Server& server, service::Services& services);
void add_minimax_routes(httplib::Server& server, service::Services& services);
void add_user_routes(httplib::Server& server, service::Services& services);
void add_api_key_routes(httplib::Server& server, service::Services& services);
void add_webhook_routes(httplib::Server& server, service::Services& services);
void add_received_invoice_routes(httplib::Server& server, service::Services& services);
void add_diagnostics_routes(httplib::Server& server, service::Services& services);
void add_analytics_routes(httplib::Server& server, service::Services& services);
// The test routes are the only ones given the recorder, for reading back or clearing what was
// recorded.
void add_test_routes(httplib::Server& server, service::Services& services,
                     RequestRecorder& recorder);

} // namespace korvel::controller
