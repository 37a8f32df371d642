#pragma once

#include "page.h"
#include "pdf_reader.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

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
    // `scale` (300 / the image's resolution); a page lying on its side or upside down is turned
    // upright and a small skew straightened for reading, and the words stand in the upright,
    // straightened page (see Page::quarter_turns and Page::skew_degrees). A page whose words
    // show a language outside the configured ones is read again with that language's data.
    Page read(Pix* image, double scale);

private:
    std::vector<Word> recognise(tesseract::TessBaseAPI& api, Pix* input, double scale);
    // The engine for a language found on a page, loaded when first needed; null when its data
    // is not installed.
    tesseract::TessBaseAPI* engine_for(const std::string& language);

    // Clockwise quarter turns that bring the page upright; 0 when unsure or without the data.
    int quarter_turns_to_upright(Pix* grey);

    std::string languages_, tessdata_dir_;
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    std::map<std::string, std::unique_ptr<tesseract::TessBaseAPI>> by_language_;
    // Orientation detection has its own engine and data (osd); none when that is not installed.
    std::unique_ptr<tesseract::TessBaseAPI> orientation_;
};

// Tesseract's OpenMP threads spin while they wait for each other: on a machine where several
// extraction workers and the service share a few cores they burn two to three times the CPU of
// one thread and finish later. libgomp reads its thread limit once, when it is loaded, so a
// program that reads pages calls this first thing in main: without a limit in its environment
// it sets one and starts itself again. If that fails it goes on with the threads.
void read_pages_on_one_thread(char** argv);

} // namespace korvel::extraction
