/*
 * Runs the worker's jobs other than extraction, chosen by name: identifying a file, turning an
 * image into a PDF, rendering an electronic invoice as a page, cutting PDFs and merging them. Each
 * job ends as a JobAnswer whose JSON holds {"ok": ...} or {"failure": ...}. Produced files are
 * concatenated in its data, with their sizes listed in order under "sizes" so the receiver can
 * split them apart. Documents-module errors keep their kind, other exceptions become Corrupt
 * failures, and only bad_alloc escapes.
 */
#include "document_jobs.h"

#include "result_json.h"

#include "documents/document_error.h"
#include "documents/electronic_invoice_page.h"
#include "documents/file_type.h"
#include "documents/image_pdf.h"
#include "documents/pdf_tools.h"

#include <stdexcept>
#include <vector>

namespace korvel::extraction {
namespace {

using documents::DocumentError;
using nlohmann::json;

// Unreadable and InvalidData, like any value not listed, become Corrupt.
FailureKind failure_kind_of(DocumentError::Kind kind) {
    switch (kind) {
    case DocumentError::Kind::UnsupportedType:
        return FailureKind::Unsupported;
    case DocumentError::Kind::TooLarge:
        return FailureKind::TooLarge;
    case DocumentError::Kind::Unreadable:
    case DocumentError::Kind::InvalidData:
        break;
    }
    return FailureKind::Corrupt;
}

JobAnswer file_answer(std::string file) {
    return {json{{"ok", json{{"sizes", json::array({file.size()})}}}}, std::move(file)};
}

JobAnswer files_answer(const std::vector<std::string>& files) {
    JobAnswer answer{json{{"ok", json{{"sizes", json::array()}}}}, {}};
    for (const auto& file : files) {
        answer.json["ok"]["sizes"].push_back(file.size());
        answer.data += file;
    }
    return answer;
}

// The files of a body that holds several, one after another, of the sizes the header lists.
std::vector<std::string> files_in(std::string_view body, const json& sizes) {
    std::vector<std::string> files;
    std::size_t at = 0;
    for (const auto& size : sizes) {
        const auto n = size.get<std::size_t>();
        if (n > body.size() - at) {
            throw std::invalid_argument("the listed files are larger than the request");
        }
        files.emplace_back(body.substr(at, n));
        at += n;
    }
    return files;
}

JobAnswer inspect(std::string_view body) {
    const auto type = documents::identify_file(body);
    // The kind is sent as its enum's integer value.
    return {json{{"ok", json{{"kind", static_cast<int>(type.kind)}, {"pages", type.pages}}}}, {}};
}

JobAnswer viewable_pdf(std::string_view body) {
    const auto type = documents::identify_file(body);
    if (!documents::is_image(type.kind)) {
        throw DocumentError(DocumentError::Kind::UnsupportedType, "The file is not an image.");
    }
    return file_answer(documents::image_to_pdf(body, type.kind));
}

JobAnswer cut_pdf(std::string_view body, const json& ranges) {
    std::vector<std::string> parts;
    for (const auto& range : ranges) {
        // One PDF per range, in range order; each range's first two elements go to
        // documents::cut_pdf, and a missing element throws and is answered as Corrupt.
        parts.push_back(documents::cut_pdf(body, range.at(0).get<int>(), range.at(1).get<int>()));
    }
    return files_answer(parts);
}

} // namespace

JobAnswer run_document_job(const std::string& job, const json& header, std::string_view body) {
    try {
        if (job == "inspect") {
            return inspect(body);
        }
        if (job == "viewable_pdf") {
            return viewable_pdf(body);
        }
        if (job == "invoice_page") {
            // The body here is JSON rather than a file; a parse error is answered as Corrupt.
            return file_answer(documents::electronic_invoice_page(json::parse(body)));
        }
        if (job == "unread_invoice_page") {
            return file_answer(documents::unread_electronic_invoice_page(
                body, header.value("file_name", "document")));
        }
        if (job == "cut_pdf") {
            return cut_pdf(body, header.at("ranges"));
        }
        if (job == "merge_pdfs") {
            return file_answer(documents::merge_pdfs(files_in(body, header.at("sizes"))));
        }
        // An unknown job name is answered as Unsupported rather than thrown.
        return {json{{"failure", to_json(Failure{FailureKind::Unsupported,
                                                 "the worker knows no job \"" + job + "\""})}},
                {}};
    } catch (const DocumentError& error) {
        return {json{{"failure", to_json(Failure{failure_kind_of(error.kind), error.what()})}}, {}};
    } catch (const std::bad_alloc&) {
        throw; // the worker ends after answering; see run_worker
    } catch (const std::exception& error) {
        return {json{{"failure", to_json(Failure{FailureKind::Corrupt, error.what()})}}, {}};
    }
}

} // namespace korvel::extraction
