/*
 * Factories for the common API refusals, each fixing the HTTP status and the machine-readable
 * code.
 */
#include "core/errors.h"

namespace korvel {

// The field name goes into details so the client can point at the input that was refused.
ApiError validation_error(const std::string& field, const std::string& message) {
    return ApiError(400, "VALIDATION_ERROR", message, {{"field", field}});
}

ApiError not_found(const std::string& what) {
    return ApiError(404, "NOT_FOUND", what + " does not exist.");
}

ApiError forbidden(const std::string& message) {
    return ApiError(403, "FORBIDDEN", message);
}

ApiError unauthorized(const std::string& message) {
    return ApiError(401, "UNAUTHORIZED", message);
}

} // namespace korvel
