#pragma once

#include "scoring.h"

#include <string>

namespace korvel::bench {

// Printed invoices nobody here drew: every hybrid invoice of the folder read from its page
// alone, its attachment stripped, scored against the attachment's values.
corpus::Score read_held_out_invoices(const std::string& folder);

} // namespace korvel::bench
