#pragma once

#include <cstddef>
#include <string>

// Small files that claim far more than they hold, made at test time.
namespace korvel::testing {

// A bilevel TIFF of `frames` frames of width x height white pixels; every frame points at the
// same PackBits strip, so 500 frames of A4 at 300 dpi take about 70 KB.
std::string tiff_frames(int frames, int width, int height);

// A one-frame TIFF that states its width and height twice: `claimed` x `claimed` first, then
// 100 x 100. Readers differ in which of them they believe.
std::string tiff_with_doubled_size_tags(int claimed);

// A PDF whose page tree lists one page object `pages` times: 200 000 pages in about 1.2 MB.
std::string pdf_listing_one_page(int pages);

// The e-SLOG `xml` with the first line item's description replaced by `length` letters.
std::string eslog_with_long_text(std::string xml, std::size_t length);

} // namespace korvel::testing
