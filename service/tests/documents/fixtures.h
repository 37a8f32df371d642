#pragma once

#include <string>
#include <vector>

namespace korvel::testing {

// A text PDF made with cairo; page i shows texts[i] in its top left corner.
std::string text_pdf(const std::vector<std::string>& texts, double width_pt = 595,
                     double height_pt = 842);

// One A4 page with the lines one under another, as an invoice is printed.
std::string lines_pdf(const std::vector<std::string>& lines);

// An image of `width` x `height` pixels, left half red and right half blue, stating `dpi`
// (0: no resolution in the file). `format` is a leptonica IFF_* value.
std::string image_file(int format, int width, int height, int dpi);

// A TIFF with one frame per size, each stating `dpi`.
std::string multipage_tiff(const std::vector<std::pair<int, int>>& sizes, int dpi);

// Standard Base64, as the client sends files.
std::string base64(const std::string& bytes);

// `pdf` encrypted with a user password.
std::string password_pdf(const std::string& pdf);

} // namespace korvel::testing
