#pragma once

#include "core/json_output.h"
#include "service/identity/access.h"
#include "service/listing.h"
#include "store/page.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <exception>
#include <optional>

namespace korvel::controller {

using nlohmann::json;

enum class ErrorStyle { api, aws };

// The one place where failures become HTTP answers: refusals keep their status and code,
// database constraint failures become 409/400, anything else a 500 with a logged error_id.
void write_error(httplib::Response& res, std::exception_ptr failure,
                 ErrorStyle style = ErrorStyle::api);

void send_json(httplib::Response& res, const json& body, int status = 200);
// An answer already written as JSON text.
void send_json_text(httplib::Response& res, std::string body, int status = 200);
json body_of(const httplib::Request& req);

// The largest body the server reads: a 35 MiB document as Base64 in JSON. Other calls hold
// their bodies to less where they read them.
inline constexpr std::size_t max_body_bytes = 48 * 1024 * 1024;
// The body of a call that sends a document, read into one buffer of the announced length so a
// large file is not copied again each time the buffer would grow.
std::string read_document_body(const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& content);

// The header in which programs send their API key.
inline constexpr const char* api_key_header = "X-Api-Key";

// The signed-in user of the bearer token, or the program of the API key.
service::Caller caller_of(const httplib::Request& req, const service::AccessService& access);
// Key-set paging when the query has `limit` (1 to 1000) and optionally `start_key`.
std::optional<store::Page> page_of(const httplib::Request& req);
std::optional<std::string> query_text(const httplib::Request& req, const char* key);

// `results`; when paged also `last_id`, null once the list has no more records. The records are
// handed to `to_json` to move from.
template <class Record, class ToJson>
json list_answer(service::Listing<Record> listing, ToJson to_json) {
    json results = json::array();
    results.get_ref<json::array_t&>().reserve(listing.records.size());
    for (auto& record : listing.records) {
        results.push_back(to_json(std::move(record)));
    }
    json answer = {{"results", std::move(results)}};
    if (listing.paged) {
        answer["last_id"] = listing.last_id ? json(*listing.last_id) : json(nullptr);
    }
    return answer;
}

// list_answer written straight to text: `write(writer, record)` writes one record. For long lists,
// whose records would otherwise each be built as a json value and then printed.
template <class Record, class Write>
void send_list(httplib::Response& res, const service::Listing<Record>& listing, Write write,
               std::size_t record_size) {
    json_output::Writer out(64 + listing.records.size() * record_size);
    out.begin_object();
    if (listing.paged) {
        out.key("last_id");
        out.optional_string(listing.last_id);
    }
    out.key("results");
    out.begin_array();
    for (const auto& record : listing.records) {
        write(out, record);
    }
    out.end_array();
    out.end_object();
    send_json_text(res, out.take());
}

inline json optional_json(const std::optional<std::string>& value) {
    return value ? json(*value) : json(nullptr);
}

// The `integration_configuration` member of tenants and business units.
inline json integration_answer(json import_configuration, json export_configuration,
                               json processing_configuration) {
    json integration = json::object();
    integration["import_configuration"] = std::move(import_configuration);
    integration["export_configuration"] = std::move(export_configuration);
    integration["processing_configuration"] = std::move(processing_configuration);
    return integration;
}

// The body's `active` member of the status calls.
bool active_of(const httplib::Request& req);

// Path of an id segment in route patterns: any segment, so that a malformed id reaches
// record_id and is refused as such instead of looking like an unknown address.
inline constexpr const char* id_segment = "([^/]+)";

// The record id of the route's first segment; 400 INVALID_ID unless it has the form of an id.
std::string record_id(const httplib::Request& req);

} // namespace korvel::controller
