#include "core/json_output.h"

#include <charconv>

namespace korvel::json_output {

namespace {
using nlohmann::json;

std::string library_text(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Printable ASCII without a quote or backslash is written as it is; anything else (escapes,
// UTF-8, invalid bytes) goes through the library so its escaping and replacement stay the same.
void append_string(std::string& out, const std::string& value) {
    for (const unsigned char ch : value) {
        if (ch < 0x20 || ch >= 0x7f || ch == '"' || ch == '\\') {
            out += library_text(json(value));
            return;
        }
    }
    out += '"';
    out += value;
    out += '"';
}

template <class Number> void append_integer(std::string& out, Number number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

void append(std::string& out, const json& value) {
    switch (value.type()) {
    case json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
            if (!first) {
                out += ',';
            }
            first = false;
            append_string(out, key);
            out += ':';
            append(out, member);
        }
        out += '}';
        return;
    }
    case json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value.get_ref<const json::array_t&>()) {
            if (!first) {
                out += ',';
            }
            first = false;
            append(out, element);
        }
        out += ']';
        return;
    }
    case json::value_t::string:
        append_string(out, value.get_ref<const std::string&>());
        return;
    case json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case json::value_t::null:
        out += "null";
        return;
    case json::value_t::number_integer:
        append_integer(out, value.get<json::number_integer_t>());
        return;
    case json::value_t::number_unsigned:
        append_integer(out, value.get<json::number_unsigned_t>());
        return;
    default:
        // Floating point (shortest round-trip form), binary and discarded values: rare in answers.
        out += library_text(value);
        return;
    }
}
} // namespace

std::string text(const nlohmann::json& value) {
    std::string out;
    out.reserve(256);
    append(out, value);
    return out;
}

} // namespace korvel::json_output
