#pragma once

#include <string>
#include <string_view>

// Checks on text from outside, before anything else reads it.
namespace korvel::text {

bool valid_utf8(std::string_view text);

// The first `count` characters (not bytes) of UTF-8 text, never cutting one in half.
std::string first_characters(std::string_view text, std::size_t count);

// Whether JSON text opens more than `limit` arrays and objects inside one another. Read without
// parsing, so a hostile document costs one pass and no recursion.
bool nested_deeper_than(std::string_view json_text, int limit);

} // namespace korvel::text
