#pragma once

#include <stdexcept>
#include <string>

namespace korvel::documents {

// A received file or confirmed data this module will not take. The caller turns `kind` into an
// answer: an unsupported type is 415, too many pages 413, everything else a plain bad request.
class DocumentError : public std::runtime_error {
public:
    enum class Kind {
        UnsupportedType, // the bytes are none of the accepted kinds
        Unreadable,      // right kind, but empty, broken, encrypted or too large to decode
        TooLarge,        // more pages, or pixels in all, than a document may have
        InvalidData,     // confirmed data that cannot make a valid export file
    };

    DocumentError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind(kind) {}

    Kind kind;
};

} // namespace korvel::documents
