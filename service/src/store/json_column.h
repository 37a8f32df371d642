#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace korvel::store {

// JSON columns: SQL NULL and JSON null are the same thing.
std::optional<std::string> to_column(const nlohmann::json& value);
nlohmann::json from_column(const std::optional<std::string>& text);

} // namespace korvel::store
