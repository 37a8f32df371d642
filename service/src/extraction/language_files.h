#pragma once

#include <string_view>
#include <vector>

namespace korvel::extraction {

// The language files of labels/, compiled in by the build.
std::vector<std::string_view> language_files();

} // namespace korvel::extraction
