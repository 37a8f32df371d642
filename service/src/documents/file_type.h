#pragma once

#include <optional>
#include <string_view>

namespace korvel::documents {

enum class FileKind { Pdf, Jpeg, Png, Tiff, Bmp, EslogXml };

// What a received file is, decided from its bytes alone (the name can lie).
struct FileType {
    FileKind kind;
    int pages; // pages of a PDF, frames of a TIFF, 1 otherwise
};

// Limits that keep a decoder from being asked for more memory than the service can give: a few
// bytes of header may claim any size.
inline constexpr long long kMaxImagePixels = 60'000'000; // A3 at 600 dpi is 70 M; A4 35 M
inline constexpr long long kMaxImageSide = 30'000;
inline constexpr int kMaxImageFrames = 500;

// Throws DocumentError (UnsupportedType for a kind outside the accepted ones, naming them;
// Unreadable for an empty, broken or encrypted file or an image too large to decode).
FileType identify_file(std::string_view bytes);

std::string_view media_type(FileKind kind);
// The kind a file was recorded as, from the media type identify_file() gave it.
std::optional<FileKind> kind_of_media_type(std::string_view media);
bool is_image(FileKind kind);

} // namespace korvel::documents
