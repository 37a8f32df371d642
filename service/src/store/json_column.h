#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace korvel::store {

// JSON as its column holds it: the compact text to_column wrote, nullopt for null. For values that
// only pass through to an answer, which can take the text as it is instead of parsing it.
struct StoredJson {
    std::optional<std::string> text;
};

// JSON columns: SQL NULL and JSON null are the same thing.
std::optional<std::string> to_column(const nlohmann::json& value);
nlohmann::json from_column(const std::optional<std::string>& text);

} // namespace korvel::store
