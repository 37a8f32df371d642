/*
 * Builds small test inputs that declare far more content than they carry: multi-frame TIFFs whose
 * frames all share one strip, a TIFF with conflicting size entries, a PDF page tree that lists one
 * page many times, and an e-SLOG with one oversized text. The TIFF helpers write a little-endian
 * header, then one PackBits strip of white rows at offset 8, then the image directories. Each
 * directory entry holds a single value written inline, so no entry points at extra data.
 */
#include "hostile_files.h"

#include "pdf_tools.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace korvel::testing {
namespace {

// Little-endian TIFF writing.
void put16(std::string& out, std::uint16_t v) {
    // Low byte first: 0x1234 is written as 34 12.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
    // Two 16-bit halves, low half first: 0x00010002 is written as 02 00 01 00.
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

struct Entry {
    std::uint16_t tag;
    std::uint32_t value;
};

constexpr std::uint16_t kShort = 3, kLong = 4;

// The five tags listed are written as 32-bit values (kLong), every other tag as 16-bit (kShort).
std::uint16_t type_of(std::uint16_t tag) {
    return tag == 256 || tag == 257 || tag == 273 || tag == 278 || tag == 279 ? kLong : kShort;
}

// Each entry takes 12 bytes: tag, type, a count of 1, then a 4-byte value field, which a SHORT
// fills with its two bytes and two zero bytes. `next` is the offset of the following directory, 0
// for the last.
void put_directory(std::string& out, const std::vector<Entry>& entries, std::uint32_t next) {
    put16(out, static_cast<std::uint16_t>(entries.size()));
    for (const auto& e : entries) {
        put16(out, e.tag);
        put16(out, type_of(e.tag));
        put32(out, 1);
        if (type_of(e.tag) == kShort) {
            put16(out, static_cast<std::uint16_t>(e.value));
            put16(out, 0);
        } else {
            put32(out, e.value);
        }
    }
    put32(out, next);
}

// 2 bytes of entry count, 12 per entry and 4 for the next offset: 8 entries take 2 + 96 + 4 = 102
// bytes.
constexpr std::uint32_t kDirectoryBytes(std::size_t entries) {
    return static_cast<std::uint32_t>(2 + 12 * entries + 4);
}

// White rows of a bilevel image (WhiteIsZero: zero bytes), each row its own PackBits runs.
std::string white_strip(int width, int height) {
    std::string row;
    // A row is (width + 7) / 8 zero bytes cut into runs of at most 128; the PackBits byte 1 - run
    // repeats the byte after it run times. A width of 2480 gives 310 bytes, runs of 128, 128 and
    // 54, so 6 encoded bytes per row.
    for (int left = (width + 7) / 8; left > 0; left -= 128) {
        const int run = std::min(left, 128);
        row += static_cast<char>(1 - run);
        row += '\0';
    }
    std::string strip;
    for (int y = 0; y < height; ++y) {
        strip += row;
    }
    return strip;
}

std::vector<Entry> frame_entries(int width, int height, std::uint32_t strip_size) {
    return {{256, static_cast<std::uint32_t>(width)},
            {257, static_cast<std::uint32_t>(height)},
            {258, 1},
            {259, 32773}, // PackBits
            {262, 0},     // WhiteIsZero
            {273, 8},     // the strip right after the header
            {278, static_cast<std::uint32_t>(height)},
            {279, strip_size}};
}

std::string tiff_header(std::uint32_t first_directory) {
    std::string out = "II";
    put16(out, 42);
    put32(out, first_directory);
    return out;
}

} // namespace

std::string tiff_frames(int frames, int width, int height) {
    const std::string strip = white_strip(width, height);
    const auto entries = frame_entries(width, height, static_cast<std::uint32_t>(strip.size()));
    // The first directory comes right after the header and strip, at 8 + strip size.
    const auto first = static_cast<std::uint32_t>(8 + strip.size());
    std::string out = tiff_header(first) + strip;
    for (int i = 0; i < frames; ++i) {
        // Directories lie end to end; each points at the next, whose offset is the current size
        // plus this directory's size, and the last one points at 0.
        const bool last = i + 1 == frames;
        put_directory(
            out, entries,
            last ? 0 : static_cast<std::uint32_t>(out.size()) + kDirectoryBytes(entries.size()));
    }
    return out;
}

std::string tiff_with_doubled_size_tags(int claimed) {
    // The strip holds only 100 x 100 pixels, whatever `claimed` is.
    const std::string strip = white_strip(100, 100);
    auto entries = frame_entries(claimed, claimed, static_cast<std::uint32_t>(strip.size()));
    // Inserting at positions 1 and then 3 puts a 100 entry right after the claimed width and
    // another right after the claimed height, each under the same tag.
    entries.insert(entries.begin() + 1, Entry{256, 100});
    entries.insert(entries.begin() + 3, Entry{257, 100});
    std::string out = tiff_header(static_cast<std::uint32_t>(8 + strip.size())) + strip;
    put_directory(out, entries, 0);
    return out;
}

std::string pdf_listing_one_page(int pages) {
    std::string kids;
    // Each reference "3 0 R " is six bytes, hence the reserve.
    kids.reserve(static_cast<std::size_t>(pages) * 6);
    for (int i = 0; i < pages; ++i) {
        kids += "3 0 R ";
    }
    // Every kid and /Count refer to the same objects 2 and 3, so the order of this list has to
    // match those numbers.
    return corpus::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"});
}

std::string eslog_with_long_text(std::string xml, std::size_t length) {
    const std::string open = "<D_7008>";
    const auto start = xml.find(open);
    // The search starts at `start`, so this is the closing tag of the first description; if
    // `start` is npos, find from npos returns npos too and the throw covers both.
    const auto end = xml.find("</D_7008>", start);
    if (start == std::string::npos || end == std::string::npos) {
        throw std::invalid_argument("the e-SLOG has no line item description");
    }
    // Only the text between the tags is replaced; the tags stay.
    return xml.replace(start + open.size(), end - start - open.size(), std::string(length, 'W'));
}

} // namespace korvel::testing
