/*
 * Refuses a request before routing when its Host, Origin, API body type or text does not fit this
 * service. refuse_request runs the checks in order (Host, then Origin, then JSON body type, then
 * UTF-8), so the first failing one decides the status. Each refusal writes a JSON error through
 * refuse and returns true. It returns false only when every check passes.
 */
#include "controller/request_checks.h"

#include "controller/http.h"
#include "core/crypto.h"
#include "core/text.h"

#include <algorithm>

namespace korvel::controller {

namespace {
bool own_host(const std::string& host, const service::Settings& settings) {
    const std::string port = settings.origin.substr(settings.origin.rfind(':'));
    std::string lower = host;
    // The host is lowercased, so the comparison ignores case. A Host with no port never matches.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "127.0.0.1" + port || lower == "localhost" + port;
}

bool json_content(const std::string& content_type) {
    // Parameters after ';' are dropped and spaces removed, so "Application/JSON; charset=utf-8"
    // passes.
    const std::string media = content_type.substr(0, content_type.find(';'));
    std::string lower;
    for (const char c : media) {
        if (c != ' ') {
            lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return lower == "application/json";
}

bool has_body(const httplib::Request& req) {
    const std::string length = req.get_header_value("Content-Length");
    // Any Transfer-Encoding counts as a body, as does a non-empty Content-Length other than the
    // exact text "0".
    return req.has_header("Transfer-Encoding") || (!length.empty() && length != "0");
}

bool all_utf8(const httplib::Request& req) {
    if (!text::valid_utf8(req.path)) {
        return false;
    }
    // Query parameter names are checked as well as their values.
    return std::all_of(req.params.begin(), req.params.end(), [](const auto& param) {
        return text::valid_utf8(param.first) && text::valid_utf8(param.second);
    });
}

// Always returns true, so callers can return its result directly. Each refusal gets a fresh
// error_id.
bool refuse(httplib::Response& res, int status, const char* code, const char* message) {
    send_json(
        res,
        {{"code", code}, {"message", message}, {"details", nullptr}, {"error_id", crypto::uuid4()}},
        status);
    return true;
}
} // namespace

bool cross_origin_allowed(const std::string& origin, const service::Settings& settings) {
    return std::find(settings.cors_origins.begin(), settings.cors_origins.end(), origin) !=
           settings.cors_origins.end();
}

bool refuse_request(const httplib::Request& req, httplib::Response& res,
                    const service::Settings& settings) {
    if (!own_host(req.get_header_value("Host"), settings)) {
        return refuse(res, 421, "UNKNOWN_HOST", "This service answers only on its own address.");
    }
    // The hosted sign-in page posts its form from the service's own origin.
    if (req.has_header("Origin")) {
        const std::string origin = req.get_header_value("Origin");
        // Requests with no Origin header skip this check. Otherwise the match must be exact, with
        // no case folding or trailing-slash tolerance.
        if (origin != settings.origin && !cross_origin_allowed(origin, settings)) {
            return refuse(res, 403, "ORIGIN_NOT_ALLOWED", "Requests from this origin are refused.");
        }
    }
    // A call without a body (reject, put-to-waiting-review, …) has no type to check.
    if (req.path.rfind("/api/", 0) == 0 &&
        (req.method == "POST" || req.method == "PUT" || req.method == "PATCH") && has_body(req) &&
        !json_content(req.get_header_value("Content-Type"))) {
        return refuse(res, 415, "UNSUPPORTED_MEDIA_TYPE", "The API takes application/json.");
    }
    if (!all_utf8(req)) {
        return refuse(res, 400, "INVALID_TEXT", "The address is not valid UTF-8 text.");
    }
    return false;
}

} // namespace korvel::controller
