#pragma once

#include <string_view>

namespace korvel::documents {

// Frames of a TIFF as libtiff, the library that decodes it, reads them: each frame's size and
// the pixels of all frames together are checked against the limits in file_type.h, and a
// directory libtiff finds invalid (a tag twice, tags out of order, a loop) is refused, because
// readers differ in which of two size tags they believe. Throws DocumentError.
int checked_tiff_frames(std::string_view bytes);

} // namespace korvel::documents
