#include "controller/webhook_client.h"

#include <httplib.h>

#include <regex>

namespace korvel::controller {

service::WebhookAnswer
WebhookClient::post(const std::string& url,
                    const std::vector<std::pair<std::string, std::string>>& headers,
                    const std::string& body) {
    static const std::regex parts(R"(^(https?://[^/?]+)([/?].*)?$)", std::regex::icase);
    std::smatch match;
    if (!std::regex_match(url, match, parts)) {
        return {std::nullopt, "invalid address"};
    }
    httplib::Client client(match[1].str());
    client.set_connection_timeout(limits_.connect);
    client.set_read_timeout(limits_.transfer);
    client.set_write_timeout(limits_.transfer);
    client.set_follow_location(false);
    client.enable_server_certificate_verification(true);

    httplib::Request request;
    request.method = "POST";
    request.path = match[2].length() ? match[2].str() : "/";
    if (request.path.front() == '?') {
        request.path.insert(0, "/");
    }
    for (const auto& [name, value] : headers) {
        request.headers.emplace(name, value);
    }
    request.headers.emplace("Content-Type", "application/json");
    request.body = body;
    std::size_t received = 0;
    bool too_large = false;
    request.content_receiver = [&](const char*, std::size_t length, std::uint64_t, std::uint64_t) {
        received += length;
        too_large = received > limits_.answer_bytes;
        return !too_large; // the answer is not needed, only its status
    };
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    const bool answered = client.send(request, response, error);
    if (too_large) {
        return {response.status > 0 ? std::optional(response.status) : std::nullopt,
                "answer too large"};
    }
    if (!answered) {
        return {std::nullopt, httplib::to_string(error)};
    }
    return {response.status, ""};
}

} // namespace korvel::controller
