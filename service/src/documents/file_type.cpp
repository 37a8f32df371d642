/*
 * Decides a received file's kind from its leading bytes, and checks enough of it that later
 * decoding stays within the limits. identify_file tries the signatures in a fixed order: PDF, PNG,
 * JPEG, TIFF, BMP and then XML. For PNG, JPEG and BMP it reads the stated dimensions and passes
 * them to check_image_size; PDF pages and TIFF frames are counted by pdf_page_count and
 * checked_tiff_frames. XML is parsed only far enough to match its root element's name and
 * namespace against a fixed list. media_type and kind_of_media_type map between kinds and the
 * media type strings they are stored under.
 */
#include "documents/file_type.h"

#include "documents/document_error.h"
#include "documents/pdf_tools.h"
#include "documents/tiff_pages.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace korvel::documents {
namespace {

// The same message for every unsupported type, so the user always sees the accepted list.
constexpr const char* kAccepted =
    "Unsupported file type. Accepted types: PDF, JPEG, PNG, TIFF, BMP and XML e-invoices (e-SLOG, "
    "CII, UBL).";

DocumentError unreadable(const std::string& message) {
    return DocumentError(DocumentError::Kind::Unreadable, message);
}

bool starts_with(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

// Big-endian read of up to 4 bytes; every caller has already checked that at + width lies within
// bytes.
std::uint32_t read_be(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Little-endian: the last byte is shifted in first, so the bytes 01 02 give 0x0201.
std::uint32_t read_le(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

void check_png(std::string_view bytes) {
    // The 8-byte signature is followed by the first chunk's 4-byte length and 4-byte type, which
    // places IHDR's width at 16 and its height at 20, both big-endian.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") {
        throw unreadable("The PNG image is broken.");
    }
    check_image_size(read_be(bytes, 16, 4), read_be(bytes, 20, 4));
}

void check_jpeg(std::string_view bytes) {
    // Segments begin after the 2-byte start marker; each is FF and a marker byte, and for most
    // markers a 2-byte length that counts itself.
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF) {
            break;
        }
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // These markers carry no length, so only their two bytes are skipped.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const std::size_t length = read_be(bytes, at + 2, 2);
        // The start-of-frame markers C0 to CF, without C4, C8 and CC, which share that range but
        // hold no frame size.
        const bool frame_header =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame_header) {
            if (at + 9 > bytes.size()) {
                break;
            }
            // A frame header holds the height at +5 and the width at +7; the width is passed
            // first.
            check_image_size(read_be(bytes, at + 7, 2), read_be(bytes, at + 5, 2));
            return;
        }
        // A length below 2 cannot count its own two bytes, so the segment is broken.
        if (marker == 0xDA || length < 2) { // scan data before any frame header
            break;
        }
        at += 2 + length;
    }
    // Reached when the bytes run out, a segment does not start with FF, or scan data comes before
    // any frame header.
    throw unreadable("The JPEG image is broken.");
}

void check_bmp(std::string_view bytes) {
    if (bytes.size() < 26) {
        throw unreadable("The BMP image is broken.");
    }
    // The size of the header at offset 14 tells its version; only the listed sizes are taken.
    const auto header = read_le(bytes, 14, 4);
    if (header != 12 && header != 40 && header != 52 && header != 56 && header != 108 &&
        header != 124) {
        throw DocumentError(DocumentError::Kind::UnsupportedType, kAccepted);
    }
    // The 12-byte header stores width and height as 16-bit values at 18 and 20.
    if (header == 12) {
        check_image_size(read_le(bytes, 18, 2), read_le(bytes, 20, 2));
        return;
    }
    const auto width = static_cast<std::int32_t>(read_le(bytes, 18, 4));
    const auto height = static_cast<std::int32_t>(read_le(bytes, 22, 4));
    // A negative height means the rows run top down, so its absolute value is checked, widened
    // first so that the most negative 32-bit value can be negated. A negative width stays negative
    // and is refused as having no pixels.
    check_image_size(width, height < 0 ? -static_cast<long long>(height) : height);
}

bool looks_like_xml(std::string_view bytes) {
    // A UTF-8 byte order mark is skipped before looking for the first '<'.
    if (starts_with(bytes, "\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    const auto first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

// The root must be an electronic invoice the extraction reads (e-SLOG 2.0, CII, ZUGFeRD 1.0 and
// its draft, UBL 2.1 Invoice and CreditNote); any other XML is a type we do not take. Entities
// are not expanded and nothing is fetched from the network.
bool is_electronic_invoice(std::string_view bytes) {
    // Pairs of root name and namespace URI. "Invoice" belongs to several formats, and only the
    // pair tells them apart.
    static const std::set<std::pair<std::string_view, std::string_view>> roots{
        {"Invoice", "urn:eslog:2.00"},
        {"CrossIndustryInvoice", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"},
        {"CrossIndustryDocument", "urn:ferd:CrossIndustryDocument:invoice:1p0"},
        {"Invoice", "urn:un:unece:uncefact:data:standard:CBFBUY:5"},
        {"Invoice", "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"},
        {"CreditNote", "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2"},
    };
    // XML_PARSE_NONET keeps the parser off the network and the two quiet flags stop libxml2
    // printing; without XML_PARSE_NOENT, entities are not expanded.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    // Text that starts like XML but does not parse is reported as unreadable, not as unsupported.
    if (!doc) {
        throw unreadable("The XML document cannot be read.");
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // A root without a namespace is never taken as an invoice.
    return root && root->ns && root->ns->href &&
           roots.contains({reinterpret_cast<const char*>(root->name),
                           reinterpret_cast<const char*>(root->ns->href)});
}

} // namespace

void check_image_size(long long width, long long height) {
    // Sides of zero or less throw before the product is formed, and || evaluates the product only
    // for sides of at most 30000, so it stays at or below 9e8.
    if (width <= 0 || height <= 0) {
        throw unreadable("The image has no pixels.");
    }
    // Example: 8000 x 8000 passes both side checks, but its 64 M pixels exceed the 60 M limit.
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
        throw unreadable("The image is too large (" + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels).");
    }
}

FileType identify_file(std::string_view bytes) {
    if (bytes.empty()) {
        throw unreadable("The file is empty.");
    }
    // Readers accept a PDF header anywhere in the first kilobyte.
    if (bytes.substr(0, 1024).find("%PDF-") != std::string_view::npos) {
        return {FileKind::Pdf, pdf_page_count(bytes)};
    }
    if (starts_with(bytes, "\x89PNG\r\n\x1A\n")) {
        check_png(bytes);
        return {FileKind::Png, 1};
    }
    if (starts_with(bytes, "\xFF\xD8\xFF")) {
        check_jpeg(bytes);
        return {FileKind::Jpeg, 1};
    }
    // The explicit length keeps the zero byte as part of the prefix; a plain literal would end
    // there.
    if (starts_with(bytes, std::string_view("II*\0", 4)) ||
        starts_with(bytes, std::string_view("MM\0*", 4))) {
        return {FileKind::Tiff, checked_tiff_frames(bytes)};
    }
    if (starts_with(bytes, "BM")) {
        check_bmp(bytes);
        return {FileKind::Bmp, 1};
    }
    // XML is tried last and is parsed only when its first character other than a blank, after any
    // byte order mark, is '<'. XML whose root is not listed falls through to unsupported.
    if (looks_like_xml(bytes) && is_electronic_invoice(bytes)) {
        return {FileKind::XmlInvoice, 1};
    }
    throw DocumentError(DocumentError::Kind::UnsupportedType, kAccepted);
}

std::string_view media_type(FileKind kind) {
    switch (kind) {
    case FileKind::Pdf:
        return "application/pdf";
    case FileKind::Jpeg:
        return "image/jpeg";
    case FileKind::Png:
        return "image/png";
    case FileKind::Tiff:
        return "image/tiff";
    case FileKind::Bmp:
        return "image/bmp";
    case FileKind::XmlInvoice:
        return "application/xml";
    }
    // Reached only for a value outside the listed enumerators.
    return "application/octet-stream";
}

// Inverse of media_type, found by trying each kind; an unknown string gives nullopt.
std::optional<FileKind> kind_of_media_type(std::string_view media) {
    for (const auto kind : {FileKind::Pdf, FileKind::Jpeg, FileKind::Png, FileKind::Tiff,
                            FileKind::Bmp, FileKind::XmlInvoice}) {
        if (media_type(kind) == media) {
            return kind;
        }
    }
    return std::nullopt;
}

bool is_image(FileKind kind) {
    return kind == FileKind::Jpeg || kind == FileKind::Png || kind == FileKind::Tiff ||
           kind == FileKind::Bmp;
}

} // namespace korvel::documents
