#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace korvel::json_output {

// The compact text of `value`, byte for byte what nlohmann's dump(-1, ' ', false, replace) writes
// (invalid UTF-8 becomes U+FFFD), at a fraction of its cost for the plain ASCII strings and
// integers that make up most answers.
std::string text(const nlohmann::json& value);

} // namespace korvel::json_output
