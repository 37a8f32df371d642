#pragma once

#include "documents/file_type.h"

#include <string>
#include <string_view>

namespace korvel::documents {

// Resolution assumed for an image that states none.
inline constexpr double kDefaultImageDpi = 300.0;

// A PDF with one page per image (per frame of a TIFF), each page as large as the image at its own
// resolution, so boxes measured on the image match the page. JPEG data go into the PDF as they
// are, without recompression. Throws DocumentError (Unreadable) when an image cannot be decoded.
std::string image_to_pdf(std::string_view image, FileKind kind);

} // namespace korvel::documents
