#pragma once

#include <string>
#include <string_view>

namespace korvel::documents {

// The name a received file is stored, shown and exported under: the last part of a path only,
// without control characters, characters Windows refuses in names, or trailing dots and blanks,
// and at most 200 bytes of whole UTF-8 characters. "document" when nothing is left.
std::string safe_file_name(std::string_view name);

} // namespace korvel::documents
