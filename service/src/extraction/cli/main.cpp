// korvel-extract FILE: prints what the extraction engine reads from a document, as JSON.
#include "engine.h"
#include "ocr.h"
#include "pool.h"
#include "result_json.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Returns 2, which main passes on as the exit status for bad arguments; an unreadable file or a
// failed extraction exits with 1 instead.
int usage() {
    std::cerr << "usage: korvel-extract [--batch] [--document-type NAME] [--languages slv+eng] "
                 "[--tessdata DIR] FILE\n"
                 "       korvel-extract --worker   (serves the extraction pool on stdin/stdout)\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace korvel::extraction;
    // Runs before any argument is looked at, so it also precedes the --worker path.
    read_pages_on_one_thread(argv);
    Options options;
    bool batch = false;
    std::string document_type, file;
    for (int i = 1; i < argc; ++i) {
        // Options with a value take the next argument; one lacking its value, an unknown option or
        // a second file name ends in usage.
        const std::string a = argv[i];
        // --worker wins wherever it stands, ignoring every other argument.
        if (a == "--worker")
            return run_worker();
        if (a == "--batch")
            batch = true;
        else if (a == "--document-type" && i + 1 < argc)
            document_type = argv[++i];
        else if (a == "--languages" && i + 1 < argc)
            options.ocr_languages = argv[++i];
        else if (a == "--tessdata" && i + 1 < argc)
            options.tessdata_dir = argv[++i];
        else if (!a.starts_with("--") && file.empty())
            file = a;
        else
            return usage();
    }
    if (file.empty())
        return usage();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "korvel-extract: cannot open " << file << "\n";
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    // The base name: with no '/' in the path, find_last_of gives npos and npos + 1 wraps to 0,
    // keeping the whole name.
    const auto name = file.substr(file.find_last_of('/') + 1);

    // With --document-type the result is named by that type's layout through record_json,
    // otherwise it is the plain to_json form.
    auto shown = [&](const ExtractionResult& r) {
        return document_type.empty() ? to_json(r) : record_json(r, document_type);
    };
    nlohmann::json out;
    if (batch) {
        auto parts = extract_batch(bytes, name, options);
        if (!parts) {
            // Failures also go to stdout as JSON, so a caller always gets JSON; the exit status
            // tells success from failure.
            std::cout << nlohmann::json{{"failure", to_json(*parts.failure)}}.dump(2) << "\n";
            return 1;
        }
        // Batch output is an array with one object for each part extract_batch returns.
        out = nlohmann::json::array();
        for (const auto& p : *parts.value)
            out.push_back({{"first_page", p.first_page},
                           {"page_count", p.page_count},
                           {"result", shown(p.result)}});
    } else {
        auto result = extract(bytes, name, options);
        if (!result) {
            std::cout << nlohmann::json{{"failure", to_json(*result.failure)}}.dump(2) << "\n";
            return 1;
        }
        out = shown(*result.value);
    }
    std::cout << out.dump(2) << "\n";
    return 0;
}
