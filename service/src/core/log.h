#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace korvel::log {

enum class Level { debug = 20, info = 30, warn = 40, error = 50 };

// One JSON object per line on standard error, so the log can be read by people and by tools.
void write(Level level, std::string_view message,
           const nlohmann::json& fields = nlohmann::json::object());

inline void info(std::string_view message,
                 const nlohmann::json& fields = nlohmann::json::object()) {
    write(Level::info, message, fields);
}
inline void warn(std::string_view message,
                 const nlohmann::json& fields = nlohmann::json::object()) {
    write(Level::warn, message, fields);
}
inline void error(std::string_view message,
                  const nlohmann::json& fields = nlohmann::json::object()) {
    write(Level::error, message, fields);
}

void set_min_level(Level level);

} // namespace korvel::log
