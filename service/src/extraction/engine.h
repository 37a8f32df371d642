#pragma once

#include "result.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvel::extraction {

struct Limits {
    int max_pages = 500;
    double max_page_inches = 50;      // either side of a page
    long long max_image_pixels = 2e8; // decoded pixels of one image
};

struct Options {
    // Tesseract languages joined by "+", first the most likely; German ("deu"), Croatian ("hrv")
    // and Italian ("ita") work when their data is installed.
    std::string ocr_languages = "slv+eng";
    // Folder with the *.traineddata files; empty means Tesseract's own default.
    std::string tessdata_dir;
    Limits limits;
};

// Extracts one document. The type is sniffed from the bytes (PDF, JPEG, PNG, TIFF, BMP, XML);
// file_name only breaks ties and names the document in failures.
Outcome<ExtractionResult> extract(std::string_view bytes, std::string_view file_name,
                                  const Options& options = {});

// Extracts a file that may hold several documents and cuts it where a new one begins. A file
// that holds one document gives one part covering every page.
Outcome<std::vector<DocumentPart>> extract_batch(std::string_view bytes, std::string_view file_name,
                                                 const Options& options = {});

} // namespace korvel::extraction
