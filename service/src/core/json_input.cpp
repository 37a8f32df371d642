/*
 * Turns request text into JSON and reads its members with type checks. Text nested deeper than
 * max_nesting is refused before the library parses it. parse_object_taking() lifts one large
 * string member out of the body with a plain scan where it can, so that string is never copied
 * through the parser. Fields reads one object member by member and records each key read or
 * ignored, so a final reject_unknown() can refuse any member that nothing asked for. Every refusal
 * from Fields is a validation ApiError with status 400.
 */
#include "core/json_input.h"

#include "core/errors.h"
#include "core/text.h"

#include <algorithm>
#include <string_view>

namespace korvel::input {

json parse(const std::string& text) {
    if (text::nested_deeper_than(text, max_nesting)) {
        // Too deep is reported as discarded, just like invalid text, so callers test only one
        // thing.
        return json::value_t::discarded;
    }
    // With no callback and exceptions off, invalid text gives a discarded value instead of
    // throwing.
    return json::parse(text, nullptr, false);
}

json parse_object(const std::string& body) {
    if (text::nested_deeper_than(body, max_nesting)) {
        throw ApiError(400, "INVALID_JSON", "The request body nests deeper than 64 levels.");
    }
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded()) {
        throw ApiError(400, "INVALID_JSON", "The request body is not valid JSON.");
    }
    if (!value.is_object()) {
        throw ApiError(400, "INVALID_JSON", "The request body must be a JSON object.");
    }
    return value;
}

namespace {

// Where the text of a top-level string member lies in a JSON body.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The text of the member `key` of the body's object when it can be lifted out as it stands:
// printable ASCII, with no escape but "\/" (which some encoders write for every '/'). Anything
// the parser alone can decide (an escaped key, a repeated member, another value, a body that is
// no object) gives nullopt. A wrong body may still give a span: the parser then refuses the rest.
std::optional<Span> plain_member(std::string_view body, std::string_view key) {
    // Last holds the previous token. A string after '{' or ',' at depth 1 is a key, and anything
    // after ':' is a value.
    enum class Last { None, Open, Comma, Colon, Value };
    Last last = Last::None;
    int depth = 0;
    std::string_view pending_key;
    int occurrences = 0;
    std::optional<Span> found;
    // This counts every value under the key at depth 1, whatever its type. A repeated member makes
    // occurrences 2, and a non-string value counts but is never found; both give nullopt.
    const auto value_starts = [&] {
        if (depth == 1 && last == Last::Colon && pending_key == key) {
            ++occurrences;
        }
    };
    std::size_t i = 0;
    while (i < body.size()) {
        const char c = body[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '{' || c == '[') {
            // At depth 0 the only token allowed is a '{' that comes first. A top-level array, or a
            // second value after the object closes, gives nullopt.
            if (depth == 0 && (c != '{' || last != Last::None)) {
                return std::nullopt;
            }
            value_starts();
            ++depth;
            last = Last::Open;
            ++i;
        } else if (c == '}' || c == ']') {
            // A closing bracket with no opener gives nullopt.
            if (--depth < 0) {
                return std::nullopt;
            }
            last = Last::Value;
            ++i;
        } else if (c == ':' || c == ',') {
            last = c == ':' ? Last::Colon : Last::Comma;
            ++i;
        } else if (c == '"') {
            bool plain = true;
            bool escaped = false;
            std::size_t j = i + 1;
            while (j < body.size() && body[j] != '"') {
                const auto ch = static_cast<unsigned char>(body[j]);
                if (ch == '\\') {
                    escaped = true;
                    // An escape skips two characters, so an escaped quote does not end the string.
                    // Only "\/" keeps the string plain: "a\/b" is plain, "a\nb" is not.
                    plain = plain && j + 1 < body.size() && body[j + 1] == '/';
                    j += 2;
                    continue;
                }
                plain = plain && ch >= 0x20 && ch < 0x7F;
                ++j;
            }
            // An unterminated string gives nullopt.
            if (j >= body.size()) {
                return std::nullopt;
            }
            // A key with escapes or non-ASCII bytes might decode to `key`, so the scan gives up
            // and leaves the decision to the parser.
            if (depth == 1 && (last == Last::Open || last == Last::Comma)) {
                if (escaped || !plain) {
                    return std::nullopt;
                }
                pending_key = body.substr(i + 1, j - i - 1);
            } else {
                value_starts();
                if (depth == 1 && last == Last::Colon && pending_key == key && plain) {
                    found = Span{i + 1, j};
                }
            }
            last = Last::Value;
            i = j + 1;
        } else {
            // Numbers, true, false and null run up to the next delimiter.
            value_starts();
            while (i < body.size() &&
                   std::string_view(" \t\r\n,:{}[]\"").find(body[i]) == std::string_view::npos) {
                ++i;
            }
            last = Last::Value;
        }
    }
    if (occurrences != 1 || !found) {
        return std::nullopt;
    }
    return found;
}

} // namespace

json parse_object_taking(std::string body, const std::string& key,
                         std::optional<std::string>& taken) {
    const auto span = plain_member(body, key);
    if (!span) {
        json object = parse_object(body);
        // The body is a copy owned here. Clearing it frees the text before the member is moved out
        // of the parsed object.
        body = std::string();
        const auto member = object.find(key);
        if (member != object.end() && member->is_string()) {
            // A member that is not a string stays in the object and `taken` is left unchanged.
            taken = std::move(member->get_ref<std::string&>());
            object.erase(member);
        }
        return object;
    }
    // Only the small rest is copied; the member reads there as "".
    json object = parse_object(body.substr(0, span->begin) + body.substr(span->end));
    // For example, {"a":1,"file":"QUJD"} is parsed as {"a":1,"file":""}, and the empty member is
    // then removed.
    object.erase(key);
    std::size_t out = 0;
    // The member is unescaped in place at the front of the buffer. out never passes in, so the
    // reads stay ahead of the writes: the 4 characters a\/b become the 3 characters a/b.
    for (std::size_t in = span->begin; in < span->end; ++in) {
        if (body[in] == '\\') {
            ++in; // "\/", the only escape a plain member has
        }
        body[out++] = body[in];
    }
    body.resize(out);
    taken = std::move(body);
    return object;
}

// Only a reference to the object is kept, so the object must outlive the Fields.
Fields::Fields(const json& object, std::string path) : object_(object), path_(std::move(path)) {
    if (!object_.is_object()) {
        throw validation_error(path_.empty() ? "body" : path_, "Expected a JSON object.");
    }
}

bool Fields::has(const std::string& key) const {
    return object_.contains(key);
}

bool Fields::is_null(const std::string& key) const {
    return object_.contains(key) && object_.at(key).is_null();
}

// at() throws on an absent key, so callers test has() first. Marking the key as read here is what
// reject_unknown() relies on.
const json& Fields::member(const std::string& key) {
    read_.insert(key);
    return object_.at(key);
}

std::optional<std::string> Fields::text(const std::string& key, bool nullable) {
    if (!has(key)) {
        return std::nullopt;
    }
    const json& value = member(key);
    // A null that is not nullable falls through to the string check and is refused there.
    if (value.is_null() && nullable) {
        return std::nullopt;
    }
    if (!value.is_string()) {
        throw validation_error(name_of(key), "Field '" + name_of(key) + "' must be a string.");
    }
    auto text = value.get<std::string>();
    // The limit counts bytes, so multi-byte UTF-8 characters reach it sooner.
    if (text.size() > max_text_length) {
        throw validation_error(name_of(key), "Field '" + name_of(key) + "' is too long.");
    }
    return text;
}

std::string Fields::required_text(const std::string& key) {
    auto value = text(key);
    // Text made only of whitespace counts as missing, so "  " is refused. A valid value is
    // returned untrimmed.
    const bool blank = !value || std::all_of(value->begin(), value->end(),
                                             [](unsigned char c) { return std::isspace(c); });
    if (blank) {
        throw validation_error(name_of(key), "Field '" + name_of(key) + "' is required.");
    }
    return *value;
}

std::optional<bool> Fields::boolean(const std::string& key) {
    if (!has(key)) {
        return std::nullopt;
    }
    const json& value = member(key);
    if (!value.is_boolean()) {
        throw validation_error(name_of(key), "Field '" + name_of(key) + "' must be true or false.");
    }
    return value.get<bool>();
}

bool Fields::required_boolean(const std::string& key) {
    auto value = boolean(key);
    if (!value) {
        throw validation_error(name_of(key), "Field '" + name_of(key) + "' is required.");
    }
    return *value;
}

const json* Fields::object(const std::string& key, bool nullable) {
    if (!has(key)) {
        return nullptr;
    }
    const json& value = member(key);
    if (value.is_null() && nullable) {
        return nullptr;
    }
    if (!value.is_object()) {
        throw validation_error(name_of(key), "Field '" + name_of(key) + "' must be an object.");
    }
    return &value;
}

std::optional<std::vector<std::string>> Fields::text_list(const std::string& key) {
    if (!has(key)) {
        return std::nullopt;
    }
    const json& value = member(key);
    // An array of up to 10000 strings, each within max_text_length, is accepted, and so is an
    // empty array. null, a longer list or any non-string item gets the same message.
    if (!value.is_array() || value.size() > 10000 ||
        !std::all_of(value.begin(), value.end(), [](const json& item) {
            return item.is_string() && item.get_ref<const std::string&>().size() <= max_text_length;
        })) {
        throw validation_error(name_of(key),
                               "Field '" + name_of(key) + "' must be a list of texts.");
    }
    return value.get<std::vector<std::string>>();
}

std::optional<std::string> Fields::one_of(const std::string& key,
                                          std::initializer_list<const char*> values) {
    auto value = text(key);
    // Matching is exact and case-sensitive. An absent member passes through as nullopt.
    if (value && std::none_of(values.begin(), values.end(),
                              [&](const char* allowed) { return *value == allowed; })) {
        throw unknown_value(key);
    }
    return value;
}

ApiError Fields::unknown_value(const std::string& key) const {
    return validation_error(name_of(key), "Field '" + name_of(key) + "' has an unknown value.");
}

// Ignored keys are only marked as read; their values are never checked.
void Fields::ignore(std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        read_.insert(key);
    }
}

void Fields::reject_unknown() const {
    // The default json object is a std::map, so the first unread key in alphabetical order is the
    // one reported.
    for (const auto& [key, value] : object_.items()) {
        if (!read_.contains(key)) {
            throw validation_error(name_of(key), "Unknown field '" + name_of(key) + "'.");
        }
    }
}

} // namespace korvel::input
