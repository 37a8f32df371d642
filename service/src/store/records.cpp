/*
 * Converts json values to and from nullable text columns, mapping JSON null and SQL NULL onto each
 * other.
 */
#include "store/records.h"

namespace korvel::store {

std::optional<std::string> to_column(const json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    return value.dump();
}

json from_column(const std::optional<std::string>& text) {
    return text ? json::parse(*text) : json(nullptr);
}

} // namespace korvel::store
