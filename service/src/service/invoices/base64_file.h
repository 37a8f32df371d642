#pragma once

#include <string>

namespace korvel::service {

// The bytes of a file sent as standard Base64, decoded over its own text so that a large file
// is never held twice. Anything else (URL alphabet, line breaks, a data-URL prefix, a cut-off
// end) is a 400 INVALID_FILE rather than guessed at.
std::string decode_base64_file(std::string text);

} // namespace korvel::service
