#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace korvel::extraction {

// What a worker answers: a JSON object ({"ok": ...} or {"failure": ...}) and the bytes of the
// files it made, one after another.
struct JobAnswer {
    nlohmann::json json;
    std::string data;
};

// The work on received files besides extraction, done in the worker so that a hostile file meets
// the worker's memory and time limits instead of the service's. `job` names it, `header` carries
// its arguments, `body` the file (or files). A file the documents module refuses answers a
// failure with its reason.
JobAnswer run_document_job(const std::string& job, const nlohmann::json& header,
                           std::string_view body);

} // namespace korvel::extraction
