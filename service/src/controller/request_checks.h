#pragma once

#include "service/context.h"

#include <httplib.h>

namespace korvel::controller {

// Refuses, before routing, what no caller of this service sends: another Host than its own
// loopback address (DNS rebinding), an Origin that is not one of the clients' or its own (other
// sites), an API body that is not JSON (forms of other sites) and text that is not UTF-8.
// Answers the refusal into `res` and returns true when the request must stop here.
bool refuse_request(const httplib::Request& req, httplib::Response& res,
                    const service::Settings& settings);

// The origin of a request if it may read answers across origins (one of the clients' origins).
bool cross_origin_allowed(const std::string& origin, const service::Settings& settings);

} // namespace korvel::controller
