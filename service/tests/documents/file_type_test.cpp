/*
 * Tests identify_file, which inspects raw bytes to decide the accepted kind and page count, or
 * throws DocumentError. Accepted inputs are PDFs, the four image formats and XML invoices
 * recognised by root element plus namespace. Refusals split into UnsupportedType for bytes of a
 * kind that is not accepted, and Unreadable for an accepted kind that is empty, broken, encrypted
 * or claims an oversized image. Fixtures and two local helpers build the inputs, some of them real
 * files with edited headers.
 */
#include "documents/document_error.h"
#include "documents/file_type.h"
#include "fixtures.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <fstream>
#include <sstream>

using korvel::documents::DocumentError;
using korvel::documents::FileKind;
using korvel::documents::identify_file;
namespace fixtures = korvel::testing;

namespace {

// Reads the whole sample file whose path comes from the KORVEL_ESLOG_SAMPLE macro; a missing file
// yields an empty string.
std::string sample_eslog() {
    std::ifstream in(KORVEL_ESLOG_SAMPLE);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An XML document of only its root element, prefixed when the name is.
std::string xml_root(const std::string& name, const std::string& uri) {
    // For rsm:Invoice the prefix is declared as xmlns:rsm, for Invoice the default xmlns is used,
    // so both forms bind the root to the given namespace.
    const auto colon = name.find(':');
    const std::string declared =
        colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    return "<?xml version=\"1.0\"?><" + name + " " + declared + "=\"" + uri + "\"/>";
}

// A real PNG whose header was edited to claim width x height pixels.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
    // PNG stores width at bytes 16–19 and height at 20–23, big-endian. Each step writes one byte,
    // most significant first: 100 000 is 0x000186A0, written as 00 01 86 A0.
    std::string png = fixtures::image_file(IFF_PNG, 4, 4, 0);
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    return png;
}

} // namespace

TEST(FileType, RecognisesEachAcceptedKindFromItsBytes) {
    const std::string pdf = fixtures::text_pdf({"one", "two"});
    // A PDF after blank lines and an XML invoice after a UTF-8 byte order mark must still be
    // recognised, so the signature may not be required at byte 0. Images count one page except
    // TIFF, which counts its frames, and an XML invoice counts one.
    const struct {
        const char* name;
        std::string bytes;
        FileKind kind;
        int pages;
    } cases[] = {
        {"pdf", pdf, FileKind::Pdf, 2},
        {"pdf after junk", "\r\n\r\n" + pdf, FileKind::Pdf, 2},
        {"jpeg", fixtures::image_file(IFF_JFIF_JPEG, 40, 30, 200), FileKind::Jpeg, 1},
        {"png", fixtures::image_file(IFF_PNG, 40, 30, 300), FileKind::Png, 1},
        {"bmp", fixtures::image_file(IFF_BMP, 40, 30, 0), FileKind::Bmp, 1},
        {"tiff", fixtures::image_file(IFF_TIFF, 40, 30, 300), FileKind::Tiff, 1},
        {"multi-page tiff", fixtures::multipage_tiff({{40, 30}, {20, 20}, {10, 50}}, 200),
         FileKind::Tiff, 3},
        {"e-SLOG", sample_eslog(), FileKind::XmlInvoice, 1},
        {"e-SLOG with BOM", "\xEF\xBB\xBF" + sample_eslog(), FileKind::XmlInvoice, 1},
        {"CII",
         xml_root("rsm:CrossIndustryInvoice",
                  "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"),
         FileKind::XmlInvoice, 1},
        {"ZUGFeRD 1.0",
         xml_root("rsm:CrossIndustryDocument", "urn:ferd:CrossIndustryDocument:invoice:1p0"),
         FileKind::XmlInvoice, 1},
        {"ZUGFeRD draft", xml_root("rsm:Invoice", "urn:un:unece:uncefact:data:standard:CBFBUY:5"),
         FileKind::XmlInvoice, 1},
        {"UBL invoice",
         xml_root("Invoice", "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"),
         FileKind::XmlInvoice, 1},
        {"UBL credit note",
         xml_root("CreditNote", "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2"),
         FileKind::XmlInvoice, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto type = identify_file(c.bytes);
        EXPECT_EQ(type.kind, c.kind);
        EXPECT_EQ(type.pages, c.pages);
    }
}

TEST(FileType, RefusesWhatItCannotTakeBeforeDecoding) {
    const std::string pdf = fixtures::text_pdf({"page"});
    // The explicit length 4 keeps the zero bytes of the zip signature inside the string.
    const std::string zip = std::string("PK\x03\x04", 4) + std::string(100, '\0');
    const std::string exe = "MZ\x90" + std::string(200, '\0');
    // Empty input and broken, encrypted or oversized files of accepted kinds are Unreadable; other
    // kinds, including XML with a foreign root or namespace and text that merely starts with the
    // BMP letters BM, are UnsupportedType. A TIFF whose page chain loops must end in Unreadable
    // rather than hang.
    const struct {
        const char* name;
        std::string bytes;
        DocumentError::Kind kind;
    } cases[] = {
        {"zero bytes", "", DocumentError::Kind::Unreadable},
        {"zip named .pdf", zip, DocumentError::Kind::UnsupportedType},
        {"executable named .pdf", exe, DocumentError::Kind::UnsupportedType},
        {"plain text", "Invoice 12, total 100 EUR", DocumentError::Kind::UnsupportedType},
        {"other XML", "<?xml version=\"1.0\"?><html><body/></html>",
         DocumentError::Kind::UnsupportedType},
        {"an invoice root in another namespace", xml_root("Invoice", "urn:example:invoice"),
         DocumentError::Kind::UnsupportedType},
        {"text starting with BM", "BMW service invoice, please pay",
         DocumentError::Kind::UnsupportedType},
        {"broken XML", "<Invoice xmlns=\"urn:eslog:2.00\"><M_INVOIC>",
         DocumentError::Kind::Unreadable},
        {"password PDF", fixtures::password_pdf(pdf), DocumentError::Kind::Unreadable},
        {"PDF header only", "%PDF-1.7\n%%EOF\n", DocumentError::Kind::Unreadable},
        {"PDF cut in half", pdf.substr(0, pdf.size() / 3), DocumentError::Kind::Unreadable},
        {"PNG bomb", png_claiming(100'000, 100'000), DocumentError::Kind::Unreadable},
        {"PNG one side too long", png_claiming(40'000, 10), DocumentError::Kind::Unreadable},
        {"PNG without pixels", png_claiming(0, 10), DocumentError::Kind::Unreadable},
        {"truncated PNG", fixtures::image_file(IFF_PNG, 4, 4, 0).substr(0, 20),
         DocumentError::Kind::Unreadable},
        {"truncated JPEG", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10),
         DocumentError::Kind::Unreadable},
        {"TIFF whose pages loop", std::string("II*\0\x08\0\0\0\0\0\x08\0\0\0", 14),
         DocumentError::Kind::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            identify_file(c.bytes);
            // Reaching here means identify_file returned, which every case forbids.
            ADD_FAILURE() << "accepted";
        } catch (const DocumentError& error) {
            EXPECT_EQ(error.kind, c.kind) << error.what();
            // Every UnsupportedType refusal carries the same user-facing message listing the
            // accepted types.
            if (c.kind == DocumentError::Kind::UnsupportedType) {
                EXPECT_STREQ(error.what(), "Unsupported file type. Accepted types: PDF, JPEG, PNG, "
                                           "TIFF, BMP and XML e-invoices (e-SLOG, CII, UBL).");
            }
        }
    }
}

TEST(FileType, JpegAndBmpBombsAreCaughtFromTheirHeaders) {
    std::string jpeg = fixtures::image_file(IFF_JFIF_JPEG, 16, 16, 0);
    // In a baseline JPEG, the FF C0 marker is followed by a two-byte length and one precision
    // byte, so height sits at offsets 5–6 and width at 7–8; writing FF into all four claims 65 535
    // x 65 535.
    const auto sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = jpeg[sof + 7] = '\xFF'; // 65 535 x 65 535
    jpeg[sof + 6] = jpeg[sof + 8] = '\xFF';
    std::string bmp = fixtures::image_file(IFF_BMP, 16, 16, 0);
    // A BMP info header holds width at byte 18 and height at byte 22 as little-endian 32-bit
    // values; for a 16-pixel side the other bytes are zero, so clearing the low byte and setting
    // the third to 1 gives 0x00010000, 65 536.
    bmp[18] = bmp[22] = '\0';
    bmp[20] = bmp[24] = '\x01'; // 65 536 x 65 536
    for (const auto& bytes : {jpeg, bmp}) {
        try {
            identify_file(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const DocumentError& error) {
            EXPECT_EQ(error.kind, DocumentError::Kind::Unreadable);
            // The refusal must come from the header size check, named in the message, not from a
            // later decoding failure.
            EXPECT_NE(std::string(error.what()).find("too large"), std::string::npos)
                << error.what();
        }
    }
}
