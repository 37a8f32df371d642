#pragma once

#include <filesystem>
#include <string>

namespace korvel::secret_file {

// Creates `path` readable and writable by its owner alone from the moment it exists (mode 0600
// at open, never a wider file narrowed afterwards), writes `content` and syncs it. Throws
// std::runtime_error when the file exists already or cannot be written.
void create(const std::filesystem::path& path, const std::string& content);

} // namespace korvel::secret_file
