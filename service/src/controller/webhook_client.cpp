/*
 * Posts a JSON body to a webhook target with libcurl, reaching only the address the target already
 * holds. A resolve pin keeps curl from looking the name up itself, and open_checked refuses
 * sockets to any other address. on_header and on_body count the answer's bytes in a Transfer and
 * abort past the limits. post maps the outcome to a status and a Failure.
 */
#include "controller/webhook_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace korvel::controller {

namespace {
// Per-call counters, shared with the callbacks through HEADERDATA and WRITEDATA.
struct Transfer {
    const service::WebhookTarget* target = nullptr;
    const WebhookClient::Limits* limits = nullptr;
    std::size_t header_bytes = 0;
    std::size_t header_lines = 0;
    std::size_t body_bytes = 0;
    bool headers_too_large = false;
    bool body_too_large = false;
};

std::size_t on_header(char*, std::size_t size, std::size_t count, void* data) {
    auto& transfer = *static_cast<Transfer*>(data);
    // curl calls this once per header line. For example, with a limit of 3 lines, the fourth call
    // ends the transfer.
    transfer.header_bytes += size * count;
    ++transfer.header_lines;
    if (transfer.header_bytes > transfer.limits->header_bytes ||
        transfer.header_lines > transfer.limits->header_lines) {
        transfer.headers_too_large = true;
        // Returning anything other than size * count makes curl abort the transfer with an error.
        return 0; // ends the transfer
    }
    return size * count;
}

std::size_t on_body(char*, std::size_t size, std::size_t count, void* data) {
    auto& transfer = *static_cast<Transfer*>(data);
    transfer.body_bytes += size * count;
    if (transfer.body_bytes > transfer.limits->answer_bytes) {
        transfer.body_too_large = true;
        return 0;
    }
    return size * count; // the answer is not kept, only its status matters
}

// The last guard before a socket exists: curl may open one only to the address that was checked.
curl_socket_t open_checked(void* data, curlsocktype, curl_sockaddr* address) {
    const auto& target = *static_cast<const service::WebhookTarget*>(data);
    char text[INET6_ADDRSTRLEN] = {};
    if (address->family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr, text,
                    sizeof text);
    } else if (address->family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr,
                    text, sizeof text);
    }
    // The comparison is on text, so target.address must be in inet_ntop's form, for example "::1"
    // rather than an expanded form.
    if (target.address != text) {
        return CURL_SOCKET_BAD;
    }
    // The new socket is handed to curl, which closes it.
    return ::socket(address->family, address->socktype, address->protocol);
}

struct EasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
} // namespace

WebhookClient::WebhookClient() : WebhookClient(Limits{}) {}

WebhookClient::WebhookClient(Limits limits) : limits_(limits) {
    // Once per process and before any delivery thread starts.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

service::WebhookAnswer
WebhookClient::post(const service::WebhookTarget& target,
                    const std::vector<std::pair<std::string, std::string>>& headers,
                    const std::string& body) {
    using Failure = service::WebhookAnswer::Failure;
    std::unique_ptr<CURL, EasyFree> handle(curl_easy_init());
    if (!handle) {
        return {std::nullopt, Failure::no_answer};
    }
    CURL* h = handle.get();
    std::unique_ptr<curl_slist, ListFree> request_headers;
    auto add_header = [&](const std::string& line) {
        // On success the old head is part of the extended list, so it is released rather than
        // freed. If appending fails, that header is dropped and the list so far is kept.
        curl_slist* extended = curl_slist_append(request_headers.get(), line.c_str());
        if (extended) {
            request_headers.release();
            request_headers.reset(extended);
        }
    };
    for (const auto& [name, value] : headers) {
        add_header(name + ": " + value);
    }
    add_header("Content-Type: application/json");
    // An empty "Expect:" removes curl's default Expect header.
    add_header("Expect:"); // no 100-continue round trip inside the deadline
    // A name is pinned to the checked address, so curl makes no lookup of its own.
    std::unique_ptr<curl_slist, ListFree> pinned;
    // A host that is already the address needs no pin. For example, host "api.test", port 443 and
    // address "2001:db8::1" pin "api.test:443:[2001:db8::1]".
    if (target.host != target.address) {
        const std::string address = target.address.find(':') != std::string::npos
                                        ? "[" + target.address + "]"
                                        : target.address;
        pinned.reset(curl_slist_append(
            nullptr, (target.host + ":" + std::to_string(target.port) + ":" + address).c_str()));
    }

    Transfer transfer{&target, &limits_};
    curl_easy_setopt(h, CURLOPT_URL, target.url.c_str());
    // Plain HTTP(S) only, no redirects, and an empty proxy so environment proxy settings are not
    // used.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // Keeps curl from using signals for timeouts, since deliveries run on their own threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Both limits are in milliseconds. The deadline covers the whole transfer, connect included.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.deadline.count()));
    curl_easy_setopt(h, CURLOPT_RESOLVE, pinned.get());
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_checked);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &target);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, request_headers.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // curl reads the body from this buffer without copying it, so body must outlive
    // curl_easy_perform, which it does.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    const CURLcode result = curl_easy_perform(h);
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    // A code of 0 means no status line was read, so the status is left out.
    const std::optional<int> status =
        code > 0 ? std::optional(static_cast<int>(code)) : std::nullopt;
    // Checked before result, because aborting from a callback also makes result fail. Otherwise
    // the oversize answer would be reported as no_answer.
    if (transfer.headers_too_large) {
        return {std::nullopt, Failure::answer_too_large}; // no complete answer, so no status
    }
    if (transfer.body_too_large) {
        return {status, Failure::answer_too_large};
    }
    if (result != CURLE_OK) {
        return {status, Failure::no_answer};
    }
    // Any status counts as an answer here, 4xx and 5xx included; judging it is left to the caller.
    return {status, Failure::none};
}

} // namespace korvel::controller
