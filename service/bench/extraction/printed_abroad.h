#pragma once

#include "scoring.h"

#include <cstdint>
#include <string>

namespace korvel::bench {

// Printed invoices nobody here drew: every hybrid invoice of the folder read from its page
// alone, its attachment stripped, scored against the attachment's values.
corpus::Score read_held_out_invoices(const std::string& folder);

// The generated invoices of the layouts kept out of tuning, as many of each as given.
corpus::Score read_held_out_layouts(std::uint32_t seed, int per_layout);

} // namespace korvel::bench
