#pragma once

#include "invoice.h"
#include "layouts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvel::corpus {

struct Sample {
    std::string name; // "07-sl-iso-dates"
    Invoice invoice;
    const Style* style;
    Truth truth;
    std::string pdf;
};

// The sample at a position of the corpus: layouts in turn, content from the seed.
Sample make_sample(std::uint32_t seed, int index);
// The same from the held-out layouts (see held_out_styles()).
Sample make_held_out_sample(std::uint32_t seed, int index);

// An invoice's e-SLOG 2.0 XML.
std::string eslog_xml(const Invoice& invoice);

enum class ScanFormat { Jpeg, Png, ImagePdf };

struct ScanOptions {
    int dpi = 300;
    double angle_degrees = 0;
    double noise = 0; // standard deviation of grey noise
    int jpeg_quality = 80;
    ScanFormat format = ScanFormat::Jpeg;
    // A photo taken from above the foot of the page: the top edge is this share of the width
    // narrower than the bottom, the page lies on a darker desk, and the light falls off.
    double perspective = 0;
};

// The PDF's pages as a scanner would deliver them. JPEG and PNG hold the first page only.
std::string scan(const std::string& pdf, const ScanOptions& options);

} // namespace korvel::corpus
