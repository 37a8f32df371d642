/*
 * Helpers shared by the route handlers: turning a thrown failure into an error answer, writing
 * JSON answers, reading and bounding request bodies, authenticating the caller, and reading paging
 * parameters and path ids. Handlers call these helpers and throw ApiError or validation errors for
 * bad input. write_error maps the known error types to a status and code. Anything else becomes a
 * 500 whose error_id is logged next to the real message.
 */
#include "controller/http.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "core/json_input.h"
#include "core/json_output.h"
#include "core/log.h"
#include "store/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <regex>

namespace korvel::controller {

// These defaults stand for any failure no catch below recognises. Each known type overwrites
// status, code and message, and only ApiError also carries details. An error_id is made for every
// answer, so a 400 has one too, but only the unexpected failures write it to the log.
void write_error(httplib::Response& res, std::exception_ptr failure, ErrorStyle style) {
    int status = 500;
    std::string code = "INTERNAL_ERROR";
    std::string message = "Internal server error.";
    json details = nullptr;
    const std::string error_id = crypto::uuid4();
    try {
        std::rethrow_exception(failure);
    } catch (const IdentityError& e) {
        status = e.status;
        code = e.type;
        message = e.what();
    } catch (const ApiError& e) {
        status = e.status;
        code = e.code;
        message = e.what();
        details = e.details;
    } catch (const store::DbError& e) {
        // Unique and primary-key violations are matched by their extended codes. Other constraint
        // failures, such as SQLITE_CONSTRAINT_FOREIGNKEY, share the primary code, which masking
        // with 0xff recovers.
        if (e.code == SQLITE_CONSTRAINT_UNIQUE || e.code == SQLITE_CONSTRAINT_PRIMARYKEY) {
            status = 409;
            code = "ALREADY_EXISTS";
            message = "A record with this value already exists.";
        } else if ((e.code & 0xff) == SQLITE_CONSTRAINT) {
            status = 400;
            code = "VALIDATION_ERROR";
            message = "The record breaks a rule of the data.";
        } else if ((e.code & 0xff) == SQLITE_BUSY) {
            status = 503;
            code = "BUSY";
            message = "The service is busy; try again.";
        } else {
            log::error("Database failure", {{"error", e.what()}, {"error_id", error_id}});
        }
    } catch (const std::exception& e) {
        log::error("Unexpected failure", {{"error", e.what()}, {"error_id", error_id}});
    } catch (...) {
        log::error("Unexpected failure", {{"error_id", error_id}});
    }
    // This is the shape of an AWS JSON error: the code goes into both x-amzn-ErrorType (with a
    // trailing colon) and __type, and the error_id serves as the request id. Details are dropped.
    // Only a 500 gets its code renamed; a 409 keeps ALREADY_EXISTS.
    if (style == ErrorStyle::aws) {
        if (status == 500) {
            code = "InternalErrorException";
        }
        res.set_header("x-amzn-ErrorType", code + ":");
        res.set_header("x-amzn-RequestId", error_id);
        res.set_content(json{{"__type", code}, {"message", message}}.dump(),
                        "application/x-amz-json-1.1");
        res.status = status;
        return;
    }
    send_json(res,
              {{"code", code}, {"message", message}, {"details", details}, {"error_id", error_id}},
              status);
}

void send_json(httplib::Response& res, const json& body, int status) {
    send_json_text(res, json_output::text(body), status);
}

void send_json_text(httplib::Response& res, std::string body, int status) {
    res.status = status;
    // Moved in rather than copied by set_content: a page of a list is tens of kilobytes.
    res.body = std::move(body);
    // set_header adds to the header multimap rather than replacing an entry, so any earlier
    // Content-Type is erased first to leave exactly one.
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", "application/json");
}

json body_of(const httplib::Request& req) {
    // Only document submissions, which read their body themselves, may be large.
    constexpr std::size_t max_bytes = 1024 * 1024;
    // Bodies over 1 MiB are refused with 413 before any parsing is spent on them.
    if (req.body.size() > max_bytes) {
        throw ApiError(413, "PAYLOAD_TOO_LARGE", "The request body is too large.");
    }
    return input::parse_object(req.body);
}

std::string read_document_body(const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& content) {
    const std::string length = req.get_header_value("Content-Length");
    std::size_t announced = 0;
    // from_chars leaves its target unchanged on failure, so a missing or non-numeric
    // Content-Length keeps announced at 0 and nothing is reserved up front.
    std::from_chars(length.data(), length.data() + length.size(), announced);
    std::string body;
    // The reservation is capped at max_body_bytes, so an inflated header cannot force a huge
    // allocation.
    body.reserve(std::min(announced, max_body_bytes));
    // The server checks an announced length itself; a body without one (chunked) is held to the
    // limit here. What follows the limit is read and dropped, so the connection stays in step.
    bool too_large = false;
    const bool read = content([&](const char* data, std::size_t size) {
        // The test is written as a subtraction so it cannot overflow, because body.size() never
        // exceeds max_body_bytes here. For example, with 10 bytes of room left, a 20-byte chunk
        // sets too_large and frees the buffer.
        if (!too_large && size > max_body_bytes - body.size()) {
            too_large = true;
            body = std::string();
        }
        if (!too_large) {
            body.append(data, size);
        }
        // Returning true keeps the reader going past the limit, so the rest of the body is
        // consumed without being stored.
        return true;
    });
    if (too_large || res.status == 413) {
        throw ApiError(413, "PAYLOAD_TOO_LARGE", "The request body is too large.");
    }
    // A read that failed without being too large is a broken or cut-off body.
    if (!read) {
        throw ApiError(400, "BAD_REQUEST", "The request body could not be read.");
    }
    return body;
}

// The tenant override header is passed along on both ways of signing in. When a request has both
// an API key and an Authorization header, the key is used and the token is not looked at.
service::Caller caller_of(const httplib::Request& req, const service::AccessService& access,
                          service::Admission admission) {
    std::optional<std::string> override_tenant;
    if (req.has_header("X-Override-Tenant-Id")) {
        override_tenant = req.get_header_value("X-Override-Tenant-Id");
    }
    // Programs call with their API key instead of a user's token.
    if (req.has_header(api_key_header)) {
        return access.authenticate_key(req.get_header_value(api_key_header), override_tenant);
    }
    return access.authenticate(req.get_header_value("Authorization"), override_tenant, admission);
}

// An absent parameter gives nullopt, while a present but empty one gives an empty string. Anything
// longer than input::max_text_length is refused under the parameter's name.
std::optional<std::string> query_text(const httplib::Request& req, const char* key) {
    if (!req.has_param(key)) {
        return std::nullopt;
    }
    auto value = req.get_param_value(key);
    if (value.size() > input::max_text_length) {
        throw validation_error(key, "Parameter too long.");
    }
    return value;
}

// Without limit the listing is unpaged, whatever start_key says. The position check refuses
// trailing text: for "10abc", stoi reads 10 but used is 2, not 5. Non-numbers, overflow and values
// outside 1 to 1000 all end in the same validation error.
std::optional<store::Page> page_of(const httplib::Request& req) {
    const auto limit = query_text(req, "limit");
    if (!limit) {
        return std::nullopt;
    }
    store::Page page;
    try {
        std::size_t used = 0;
        page.limit = std::stoi(*limit, &used);
        if (used != limit->size() || page.limit < 1 || page.limit > 1000) {
            throw std::out_of_range("limit");
        }
    } catch (const std::exception&) {
        throw validation_error("limit", "limit is a whole number from 1 to 1000.");
    }
    page.start_key = query_text(req, "start_key");
    // An empty start_key, or the literal null that a client may echo from a null last_id, means
    // the first page.
    if (page.start_key && (page.start_key->empty() || *page.start_key == "null")) {
        page.start_key.reset();
    }
    return page;
}

// The body must hold the boolean active and no other member.
bool active_of(const httplib::Request& req) {
    const json body = body_of(req);
    input::Fields fields(body);
    const bool active = fields.required_boolean("active");
    fields.reject_unknown();
    return active;
}

std::string record_id(const httplib::Request& req) {
    // matches[1] is the route's first capture (id_segment). Only 1 to 64 ASCII letters, digits or
    // hyphens pass, so "a_b" or a 65-character id gets a 400.
    static const std::regex id_form("[A-Za-z0-9-]{1,64}");
    const std::string id = req.matches[1];
    if (!std::regex_match(id, id_form)) {
        throw ApiError(400, "INVALID_ID", "The id is not valid.");
    }
    return id;
}

} // namespace korvel::controller
