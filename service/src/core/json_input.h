#pragma once

#include "core/enum_text.h"
#include "core/errors.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <set>
#include <string>

namespace korvel::input {

using nlohmann::json;

// Deeper documents are refused before parsing: copying and freeing them recurses.
constexpr int max_nesting = 64;

// JSON text from outside; discarded (is_discarded()) when it is not JSON or nests too deep.
json parse(const std::string& text);

// The body of a request as a JSON object; anything else is a 400.
json parse_object(const std::string& body);

// parse_object for a body with one member that may be a very large string (a file in Base64):
// that string is moved out into `taken`, where possible in the body's own buffer, and left out
// of the answer. Without such a string member `taken` stays empty.
json parse_object_taking(std::string body, const std::string& key,
                         std::optional<std::string>& taken);

// Reads the members of one JSON object, refusing wrong types, and at the end members nobody read.
class Fields {
public:
    explicit Fields(const json& object, std::string path = "");

    bool has(const std::string& key) const;
    bool is_null(const std::string& key) const;

    // Absent gives nullopt; null gives nullopt only when `nullable`.
    std::optional<std::string> text(const std::string& key, bool nullable = false);
    // Present, a string and not blank.
    std::string required_text(const std::string& key);
    std::optional<bool> boolean(const std::string& key);
    bool required_boolean(const std::string& key);
    // The member when it is an object (or null when `nullable`); nullptr when absent or null.
    const json* object(const std::string& key, bool nullable = true);
    std::optional<std::vector<std::string>> text_list(const std::string& key);
    std::optional<std::string> one_of(const std::string& key,
                                      std::initializer_list<const char*> values);
    // The value named by the member's text; an unknown name is refused as one_of() refuses it.
    template <class Enum, std::size_t N>
    std::optional<Enum> one_of(const std::string& key, const EnumText<Enum, N>& names) {
        const auto value = text(key);
        if (!value) {
            return std::nullopt;
        }
        if (const auto known = names.parse(*value)) {
            return known;
        }
        throw unknown_value(key);
    }

    // Members the client may echo back but the service decides.
    void ignore(std::initializer_list<const char*> keys);
    void reject_unknown() const;

    std::string name_of(const std::string& key) const { return path_ + key; }

private:
    const json& member(const std::string& key);
    ApiError unknown_value(const std::string& key) const;

    const json& object_;
    std::string path_;
    std::set<std::string> read_;
};

constexpr std::size_t max_text_length = 2000;

} // namespace korvel::input
