/*
 * Serialises nlohmann JSON to compact text and provides a Writer that builds JSON text piece by
 * piece. Objects, arrays, integers and plain ASCII strings are appended directly. Other values go
 * through the library's dump, so escaping and replacement stay as the library does them. Writer
 * tracks whether the last thing written completed a value and inserts commas itself, but callers
 * must still pair open() with close() and write key() before each member value.
 */
#include "core/json_output.h"

#include <charconv>

namespace korvel::json_output {

namespace {
using nlohmann::json;

std::string library_text(const json& value) {
    // An indent of -1 gives compact text. The replace handler writes U+FFFD for invalid UTF-8
    // instead of throwing.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Printable ASCII without a quote or backslash is written as it is; anything else (escapes,
// UTF-8, invalid bytes) goes through the library so its escaping and replacement stay the same.
void append_string(std::string& out, std::string_view value) {
    for (const unsigned char ch : value) {
        if (ch < 0x20 || ch >= 0x7f || ch == '"' || ch == '\\') {
            // Once any byte needs escaping, the whole string goes through the library, so a"b is
            // written as "a\"b".
            out += library_text(json(value));
            return;
        }
    }
    out += '"';
    out += value;
    out += '"';
}

template <class Number> void append_integer(std::string& out, Number number) {
    // 24 characters hold any 64-bit integer with its sign.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

void append(std::string& out, const json& value) {
    switch (value.type()) {
    case json::value_t::object: {
        out += '{';
        bool first = true;
        // Iterating the map yields keys in sorted order, the same order dump() writes.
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

void Writer::separate() {
    // after_value_ is true after a value or a closed container. open() and key() clear it, so the
    // first member after '{' and the value after ':' get no comma.
    if (after_value_) {
        out_ += ',';
    }
}

void Writer::open(char bracket) {
    separate();
    out_ += bracket;
    after_value_ = false;
}

void Writer::close(char bracket) {
    out_ += bracket;
    after_value_ = true;
}

void Writer::key(std::string_view name) {
    separate();
    append_string(out_, name);
    out_ += ':';
    after_value_ = false;
}

void Writer::string(std::string_view value) {
    separate();
    append_string(out_, value);
    after_value_ = true;
}

void Writer::optional_string(const std::optional<std::string>& value) {
    if (value) {
        string(*value);
    } else {
        null();
    }
}

void Writer::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    after_value_ = true;
}

void Writer::null() {
    separate();
    out_ += "null";
    after_value_ = true;
}

void Writer::integer(long long value) {
    separate();
    append_integer(out_, value);
    after_value_ = true;
}

void Writer::value(const nlohmann::json& value) {
    separate();
    append(out_, value);
    after_value_ = true;
}

void Writer::json_text(std::string_view text) {
    separate();
    // The text is written unchecked; the caller must pass one complete JSON value.
    out_ += text;
    after_value_ = true;
}

} // namespace korvel::json_output
