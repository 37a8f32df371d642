/*
 * Converts JSON to and from nullable text columns, treating JSON null and SQL NULL as the same.
 */
#include "store/json_column.h"

namespace korvel::store {

std::optional<std::string> to_column(const nlohmann::json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    return value.dump();
}

nlohmann::json from_column(const std::optional<std::string>& text) {
    return text ? nlohmann::json::parse(*text) : nlohmann::json(nullptr);
}

} // namespace korvel::store
