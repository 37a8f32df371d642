#include "core/json_input.h"

#include "core/errors.h"
#include "core/text.h"

#include <algorithm>

namespace korvel::input {

json parse(const std::string& text) {
    if (text::nested_deeper_than(text, max_nesting)) {
        return json::value_t::discarded;
    }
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

const json& Fields::member(const std::string& key) {
    read_.insert(key);
    return object_.at(key);
}

std::optional<std::string> Fields::text(const std::string& key, bool nullable) {
    if (!has(key)) {
        return std::nullopt;
    }
    const json& value = member(key);
    if (value.is_null() && nullable) {
        return std::nullopt;
    }
    if (!value.is_string()) {
        throw validation_error(name_of(key), "Field '" + name_of(key) + "' must be a string.");
    }
    auto text = value.get<std::string>();
    if (text.size() > max_text_length) {
        throw validation_error(name_of(key), "Field '" + name_of(key) + "' is too long.");
    }
    return text;
}

std::string Fields::required_text(const std::string& key) {
    auto value = text(key);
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
    if (value && std::none_of(values.begin(), values.end(),
                              [&](const char* allowed) { return *value == allowed; })) {
        throw validation_error(name_of(key), "Field '" + name_of(key) + "' has an unknown value.");
    }
    return value;
}

void Fields::ignore(std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        read_.insert(key);
    }
}

void Fields::reject_unknown() const {
    for (const auto& [key, value] : object_.items()) {
        if (!read_.contains(key)) {
            throw validation_error(name_of(key), "Unknown field '" + name_of(key) + "'.");
        }
    }
}

} // namespace korvel::input
