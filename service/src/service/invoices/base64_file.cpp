/*
 * Decodes standard Base64 in place. A lookup table maps each alphabet character to its six-bit
 * value. Every group of four characters becomes up to three bytes, written back over the front of
 * the same string, and the string is then cut to the bytes written.
 */
#include "service/invoices/base64_file.h"

#include "core/errors.h"

#include <array>

namespace korvel::service {

std::string decode_base64_file(std::string text) {
    // Every byte outside the 64-character alphabet stays -1, so '=', whitespace and URL-alphabet
    // characters all read as invalid here.
    static const auto table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const std::string alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i) {
            t[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
        }
        return t;
    }();
    if (text.size() % 4 != 0) {
        throw ApiError(400, "INVALID_FILE", "The file is not valid Base64 (its length is wrong).");
    }
    // Each group of four characters is read whole before its (at most three) bytes are written,
    // and the bytes never catch up with the text still to be read.
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char ch = text[i + j];
            const bool last_group = i + 4 == text.size();
            // '=' is padding only in the last group, at its third or fourth place, and at the
            // third only when the fourth is also '='. For example, "QQ==" gives padding 2 and
            // writes the single byte 0x41.
            if (ch == '=' && last_group && j >= 2 && (j == 3 || text[i + 3] == '=')) {
                values[j] = 0;
                ++padding;
                continue;
            }
            // Once padding has begun, a later non-padding character is refused, as is any
            // character the table marks -1.
            values[j] = padding ? -1 : table[static_cast<unsigned char>(ch)];
            if (values[j] < 0) {
                throw ApiError(400, "INVALID_FILE", "The file is not valid Base64.");
            }
        }
        const unsigned triple =
            (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        text[out++] = static_cast<char>(triple >> 16);
        if (padding < 2) {
            text[out++] = static_cast<char>((triple >> 8) & 0xFF);
        }
        if (padding < 1) {
            text[out++] = static_cast<char>(triple & 0xFF);
        }
    }
    text.resize(out);
    return text;
}

} // namespace korvel::service
