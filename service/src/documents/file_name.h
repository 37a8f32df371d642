#pragma once

#include <string>
#include <string_view>

namespace korvel::documents {

// One file's name as every file system takes it, by the rule the desktop host and the client
// follow too (test-cases/file-names.json): refused characters become "_", dots and blanks at the
// ends go, a Windows device name gets "_" in front, and it is at most 160 bytes long, its
// extension kept. Empty when nothing is left. `name` is UTF-8.
std::string clean_file_name(std::string_view name);

// The name a received file is stored, shown and exported under: the last part of a path only,
// without bytes that are not UTF-8, cleaned; "document" when nothing is left.
std::string safe_file_name(std::string_view name);

} // namespace korvel::documents
