/*
 * Turns untrusted file names into ones every file system accepts. safe_file_name keeps only the
 * part after the last slash or backslash, drops bytes that are not valid UTF-8 sequences, and
 * passes the rest to clean_file_name. clean_file_name replaces refused characters, trims dots and
 * blanks at both ends, puts "_" before Windows device names, and cuts an overlong name at a
 * character boundary while keeping a short extension. sequence_length is the UTF-8 check shared by
 * filtering and cutting.
 */
#include "documents/file_name.h"

#include <algorithm>
#include <cctype>

namespace korvel::documents {
namespace {

constexpr std::size_t kMaxBytes = 160;
constexpr std::size_t kMaxExtensionBytes = 16;

// Length of the UTF-8 sequence starting at `at`, or 0 when it is not a valid one.
std::size_t sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte decides the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four; a continuation byte or any other lead gives 0.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    // Every following byte must be a continuation byte of the form 10xxxxxx.
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

bool dot_or_blank(char c) {
    return c == '.' || c == ' ';
}

void trim_end(std::string& name) {
    while (!name.empty() && dot_or_blank(name.back())) {
        name.pop_back();
    }
}

// At most `budget` bytes of `text`, ending at a whole character.
std::string cut(std::string_view text, std::size_t budget) {
    std::size_t end = 0;
    while (end < text.size()) {
        // An invalid byte counts as one so the loop always moves on. Example: with a budget of 5,
        // "ab" followed by a 4-byte character stops at 2, because 2 + 4 > 5.
        const std::size_t length = std::max<std::size_t>(1, sequence_length(text, end));
        if (end + length > budget) {
            break;
        }
        end += length;
    }
    return std::string(text.substr(0, end));
}

bool is_device_name(const std::string& name) {
    // Windows also takes "con.txt" and "CON .pdf" as the device, so only the part before the first
    // dot, with trailing dots and blanks removed, is compared, in upper case.
    std::string stem = name.substr(0, name.find('.'));
    trim_end(stem);
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (stem == device) {
            return true;
        }
    }
    if (!stem.starts_with("COM") && !stem.starts_with("LPT")) {
        return false;
    }
    const std::string number = stem.substr(3);
    // COM or LPT counts as a device only when followed by one ASCII digit or a superscript one,
    // two or three, so "COM10" is kept as it is.
    return (number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0]))) ||
           number == "\u00b9" || number == "\u00b2" || number == "\u00b3";
}

} // namespace

std::string clean_file_name(std::string_view name) {
    std::string clean;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, DEL and the nine characters listed each become one "_"; bytes of 0x80 and
        // above pass, so multi-byte characters survive.
        const bool refused = byte < 0x20 || byte == 0x7F ||
                             std::string_view("/\\<>:\"|?*").find(c) != std::string_view::npos;
        clean += refused ? '_' : c;
    }
    trim_end(clean);
    // Leading dots and blanks go too. A name made only of dots becomes empty, and the min keeps
    // erase in bounds when find returns npos.
    clean.erase(0, std::min(clean.find_first_not_of(". "), clean.size()));
    if (is_device_name(clean)) {
        // Example: "con.txt" becomes "_con.txt".
        clean.insert(0, "_");
    }
    if (clean.size() > kMaxBytes) {
        const auto dot = clean.rfind('.');
        // An extension is kept only when at most 16 bytes follow the last dot. Example: a 200-byte
        // stem with ".pdf" keeps ".pdf" and cuts the stem to 156 bytes.
        const bool keeps_extension =
            dot != std::string::npos && dot > 0 && clean.size() - dot - 1 <= kMaxExtensionBytes;
        const std::string extension = keeps_extension ? clean.substr(dot) : "";
        clean = cut(std::string_view(clean).substr(0, keeps_extension ? dot : clean.size()),
                    kMaxBytes - extension.size()) +
                extension;
        // A cut without a kept extension may end in a dot or blank, so the end is trimmed again.
        trim_end(clean);
    }
    return clean;
}

std::string safe_file_name(std::string_view name) {
    const auto separator = name.find_last_of("/\\");
    if (separator != std::string_view::npos) {
        name.remove_prefix(separator + 1);
    }
    std::string whole; // a stray byte of another encoding goes
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = sequence_length(name, at);
        if (length > 0) {
            whole.append(name.substr(at, length));
        }
        // An invalid byte is skipped alone, and the next byte is tried as the start of a new
        // sequence.
        at += std::max<std::size_t>(1, length);
    }
    const std::string clean = clean_file_name(whole);
    // The fallback also covers a name made only of refused, invalid or trimmed bytes.
    return clean.empty() ? "document" : clean;
}

} // namespace korvel::documents
