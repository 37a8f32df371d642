/*
 * Validates and cuts UTF-8 text and measures JSON nesting, each in one forward pass over a
 * string_view. sequence_length is the shared step: valid_utf8 walks the text one sequence at a
 * time and fails on the first malformed one, and first_characters advances the same way up to a
 * count.
 */
#include "core/text.h"

namespace korvel::text {

namespace {
// Length of the UTF-8 sequence starting at `i`, or 0 when it is not a well-formed one
// (overlong forms, surrogates and code points above U+10FFFF included).
std::size_t sequence_length(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    // Lead bytes C0, C1 and F5 and above, and continuation bytes used as a lead, fall to the else
    // branch. The narrowed second-byte ranges reject overlong forms after E0 and F0, surrogates
    // after ED and code points above U+10FFFF after F4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test comes first so no byte past the end is read; a lone C3 at the end returns 0.
    if (i + length > s.size() || byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (std::size_t k = i + 2; k < i + length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}
} // namespace

bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    // Stops early at a malformed sequence, so the result ends before it: "aé" with count 2 gives
    // all 3 bytes, and count 0 gives an empty string.
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
        const std::size_t length = sequence_length(text, end);
        if (length == 0) {
            break;
        }
        end += length;
    }
    return std::string(text.substr(0, end));
}

bool nested_deeper_than(std::string_view json_text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < json_text.size(); ++i) {
        const char c = json_text[i];
        if (in_string) {
            // A backslash skips the escaped character, so \" does not end a string, and brackets
            // inside strings are never counted. With limit 2, "[[[1]]]" returns true at the third
            // '['.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace korvel::text
