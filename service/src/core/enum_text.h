#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace korvel {

// The names of an enum's values where they leave the program (storage, JSON): one table, read
// both ways.
template <class Enum, std::size_t N> class EnumText {
public:
    constexpr EnumText(std::string_view what,
                       std::array<std::pair<Enum, std::string_view>, N> names)
        : what_(what), names_(names) {}

    std::string_view text(Enum value) const {
        for (const auto& [known, name] : names_) {
            if (known == value) {
                return name;
            }
        }
        throw std::logic_error(std::string(what_) + " without a name");
    }

    std::optional<Enum> parse(std::string_view name) const {
        for (const auto& [value, known] : names_) {
            if (known == name) {
                return value;
            }
        }
        return std::nullopt;
    }

    // For text checked before it was written; anything else is a damaged record.
    Enum stored(std::string_view name) const {
        if (const auto value = parse(name)) {
            return *value;
        }
        throw std::runtime_error("Unknown " + std::string(what_) +
                                 " in the database: " + std::string(name));
    }

private:
    std::string_view what_;
    std::array<std::pair<Enum, std::string_view>, N> names_;
};

} // namespace korvel
