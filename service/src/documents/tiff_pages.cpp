/*
 * Checks a TIFF held in memory through libtiff's client I/O. MemoryFile serves reads and seeks
 * from a string_view, while writes and mapping do nothing. The warning and error handlers record
 * into Complaints through their user-data pointer instead of printing. refuse_invalid turns those
 * records into DocumentError after each directory is read. checked_tiff_frames walks the
 * directories, counting frames and summing pixels against kMaxPages, check_image_size and
 * kMaxTotalImagePixels.
 */
#include "documents/tiff_pages.h"

#include "documents/document_error.h"
#include "documents/file_type.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

namespace korvel::documents {
namespace {

// libtiff reads through these callbacks from the bytes in memory; it never writes.
struct MemoryFile {
    std::string_view bytes;
    // The read position; a seek may set it past the end, after which reads return 0.
    toff_t at = 0;
};

tmsize_t read_memory(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0 || file->at >= file->bytes.size()) {
        return 0;
    }
    // Copies what remains up to the request, e.g. 100 bytes asked with 30 left copies 30.
    const auto n = std::min<toff_t>(static_cast<toff_t>(size), file->bytes.size() - file->at);
    std::memcpy(buffer, file->bytes.data() + file->at, n);
    file->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t seek_memory(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    // SEEK_SET and any other value use 0 as the base.
    const toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
    file->at = base + offset;
    return file->at;
}

int close_nothing(thandle_t) {
    return 0;
}

toff_t size_of(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->bytes.size();
}

// Returning 0 makes libtiff read through read_memory instead of mapping.
int map_nothing(thandle_t, void**, toff_t*) {
    return 0;
}

void unmap_nothing(thandle_t, void*, toff_t) {}

// libtiff reports a repeated tag only as a warning ("tags are not sorted in ascending order")
// and then keeps the first; such a directory is refused here.
struct Complaints {
    bool invalid_directory = false;
    bool failed = false;
};

int note_warning(TIFF*, void* user_data, const char*, const char* format, va_list) {
    // The format string is matched, not a formatted message, because the arguments are never
    // expanded.
    if (std::strstr(format, "not sorted in ascending order") != nullptr) {
        static_cast<Complaints*>(user_data)->invalid_directory = true;
    }
    return 1; // handled: nothing is printed
}

// Any error marks the image failed; its text is discarded.
int note_error(TIFF*, void* user_data, const char*, const char*, va_list) {
    static_cast<Complaints*>(user_data)->failed = true;
    return 1;
}

DocumentError broken() {
    return DocumentError(DocumentError::Kind::Unreadable, "The TIFF image is broken.");
}

void refuse_invalid(const Complaints& complaints) {
    if (complaints.invalid_directory) {
        throw DocumentError(DocumentError::Kind::Unreadable,
                            "The TIFF image is invalid: a tag appears twice or out of order.");
    }
    // An error while reading the next directory (a loop, an offset past the end) too.
    if (complaints.failed) {
        throw broken();
    }
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

int checked_tiff_frames(std::string_view bytes) {
    MemoryFile file{bytes};
    Complaints complaints;
    // Declared before tiff, so the options are freed only after TIFFClose.
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), note_warning, &complaints);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), note_error, &complaints);
    // No single allocation for reading a directory may exceed what a sane one needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), 16 << 20);
    // In the mode "rm", 'm' tells libtiff not to memory-map the file.
    std::unique_ptr<TIFF, TiffCloser> tiff(
        TIFFClientOpenExt("received image", "rm", &file, read_memory, write_nothing, seek_memory,
                          close_nothing, size_of, map_nothing, unmap_nothing, options.get()));
    if (!tiff) {
        throw broken();
    }
    long long total_pixels = 0;
    int frames = 0;
    do {
        // Checks complaints from the directory just read before its fields are used; the first
        // pass covers the open.
        refuse_invalid(complaints);
        // Incremented before the test, so with kMaxPages N the N+1th directory throws.
        if (++frames > kMaxPages) {
            throw DocumentError(DocumentError::Kind::TooLarge, "The TIFF image has more than " +
                                                                   std::to_string(kMaxPages) +
                                                                   " pages.");
        }
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
            throw broken();
        }
        check_image_size(width, height);
        // Widened before multiplying: 100000 by 100000 is 10^10, beyond 32 bits.
        total_pixels += static_cast<long long>(width) * height;
        if (total_pixels > kMaxTotalImagePixels) {
            throw DocumentError(DocumentError::Kind::TooLarge,
                                "The TIFF image has too many pixels in all its pages.");
        }
    } while (TIFFReadDirectory(tiff.get()));
    refuse_invalid(complaints);
    return frames;
}

} // namespace korvel::documents
