#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace korvel {

// A refusal the caller can act on; rendered as {code, message, details, error_id}.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, std::string code, const std::string& message,
             nlohmann::json details = nullptr)
        : std::runtime_error(message), status(status), code(std::move(code)),
          details(std::move(details)) {}

    int status;
    std::string code;
    nlohmann::json details;
};

ApiError validation_error(const std::string& field, const std::string& message);
ApiError not_found(const std::string& what);
ApiError forbidden(const std::string& message = "You are not allowed to do this.");
ApiError unauthorized(const std::string& message);

// A refusal of the identity endpoint, rendered in the AWS JSON protocol: {__type, message}.
class IdentityError : public std::runtime_error {
public:
    IdentityError(std::string type, const std::string& message, int status = 400)
        : std::runtime_error(message), type(std::move(type)), status(status) {}

    std::string type;
    int status;
};

} // namespace korvel
