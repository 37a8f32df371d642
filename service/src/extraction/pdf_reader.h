#pragma once

#include "engine.h"
#include "page.h"

#include <leptonica/allheaders.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace poppler {
class document;
}

namespace korvel::extraction {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct Attachment {
    std::string name;
    std::string data;
};

// A PDF opened from memory. The bytes must outlive the reader.
class PdfReader {
public:
    static Outcome<std::unique_ptr<PdfReader>> open(std::string_view bytes, const Limits& limits);
    ~PdfReader();

    int page_count() const;
    // The page's text layer; a page of scanned images has no words.
    Page text_page(int index) const;
    // The page as an 8-bit grey image at 300 dpi.
    PixPtr render(int index) const;
    std::vector<Attachment> attachments() const;

private:
    explicit PdfReader(std::unique_ptr<poppler::document> doc);
    std::unique_ptr<poppler::document> doc_;
};

} // namespace korvel::extraction
