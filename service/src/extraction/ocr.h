#pragma once

#include "page.h"
#include "pdf_reader.h"

#include <memory>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace korvel::extraction {

// Tesseract, loaded once and reused for every page a process reads.
class Ocr {
public:
    Ocr(const std::string& languages, const std::string& tessdata_dir);
    ~Ocr();
    Ocr(const Ocr&) = delete;
    Ocr& operator=(const Ocr&) = delete;

    // Reads a page image. Words come back in the pixel space of the image as given, scaled by
    // `scale` (300 / the image's resolution), after straightening a small skew for reading.
    Page read(Pix* image, double scale);

private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
};

} // namespace korvel::extraction
