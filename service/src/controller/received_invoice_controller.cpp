/*
 * Registers the received-invoice routes: document submission, lists and single views, export data,
 * confirmation, status changes, simple state actions and signed file downloads. Submissions read
 * their own body through read_document_body, authenticate, and may be answered from an earlier
 * submission with the same idempotency key. Every other call authenticates with caller_of, parses
 * its query or body through the helpers in the anonymous namespace, and leaves the work to
 * ReceivedInvoiceService. Lists are written straight to text through write_invoice, while single
 * answers build json or text. File downloads skip caller_of and pass the signed expires and
 * signature on to the service instead.
 */
#include "controller/controllers.h"
#include "controller/http.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "core/json_input.h"
#include "service/invoices/base64_file.h"

#include <regex>

namespace korvel::controller {
namespace {

// Listed invoices leave out the document content; a single one shows it. Members come in the order
// of their keys, as the writer needs them.
void write_invoice(json_output::Writer& out, const service::InvoiceView& shown, bool full) {
    const store::ReceivedInvoice& r = shown.invoice;
    out.begin_object();
    out.key("adjusted_file");
    // A missing adjusted file is written as an empty string, while a missing file (below) is
    // written as null.
    out.string(shown.adjusted_file_address.value_or(""));
    out.key("aggregate_id");
    out.string(r.aggregate_id);
    out.key("business_unit_id");
    out.string(r.business_unit_id);
    out.key("created_at");
    out.string(r.created_at);
    if (full) {
        out.key("details");
        out.value(r.details);
    }
    out.key("document_type_name");
    out.optional_string(r.document_type_name);
    out.key("extraction_failed");
    out.boolean(r.extraction_failed);
    out.key("file");
    out.optional_string(shown.file_address);
    out.key("invoice_number");
    out.optional_string(r.invoice_number);
    out.key("is_proforma");
    out.boolean(r.is_proforma);
    out.key("processed_by");
    out.optional_string(r.processed_by);
    if (full) {
        out.key("received_details");
        out.value(r.received_details);
    }
    out.key("recognition_type");
    out.optional_string(r.recognition_type);
    out.key("s3_location");
    out.begin_object();
    out.key("key");
    out.string(r.original_key);
    out.key("original_file_name");
    out.string(r.original_file_name);
    out.end_object();
    out.key("source");
    out.value(r.source);
    out.key("status");
    out.string(store::status_text(r.status));
    out.key("supplier_name");
    out.optional_string(r.supplier_name);
    out.key("supplier_vat_id");
    out.optional_string(r.supplier_vat_id);
    out.key("tenant_id");
    out.string(r.tenant_id);
    if (full) {
        out.key("text_blocks");
        // A null text_blocks is written as an empty array, so a full view always has a list here.
        out.value(r.text_blocks.is_null() ? json::array() : r.text_blocks);
    }
    out.key("updated_at");
    out.string(r.updated_at);
    out.key("version");
    out.integer(r.version);
    out.end_object();
}

// The shape of a function that send_list and the waiting-export writer can call for each record.
void write_listed(json_output::Writer& out, const service::InvoiceView& shown) {
    write_invoice(out, shown, false);
}

// About what one listed invoice takes, so a page's text is allocated once.
constexpr std::size_t listed_invoice_size = 1024;

// Takes the event by value so its strings and event_json are moved into the answer rather than
// copied.
json event_to_json(store::ReceivedInvoiceEvent e) {
    return {{"event_id", std::move(e.event_id)},
            {"entity_id", std::move(e.entity_id)},
            {"name", std::move(e.name)},
            {"event_time", std::move(e.event_time)},
            {"modified_by", optional_json(e.modified_by)},
            {"version", e.version},
            {"event_json", std::move(e.event_json)}};
}

// envelope_url is present only when the service has an envelope address, instead of being null.
json export_data_to_json(const service::ExportData& data) {
    json answer = {{"xml_url", data.xml_address},
                   {"original_url", data.original_address},
                   {"file_name", data.file_name}};
    if (data.envelope_address) {
        answer["envelope_url"] = *data.envelope_address;
    }
    return answer;
}

// The document of a submission body; `file_field` is "base64file" or, for a batch, "file". The
// body's buffer becomes the file's, so a large one is held once.
service::DocumentInput document_input(std::string body, const char* file_field,
                                      const service::Caller& caller) {
    // parse_object_taking lifts the file text out of the body into text, so the remaining JSON is
    // parsed without a second copy of the file.
    std::optional<std::string> text;
    const json request = input::parse_object_taking(std::move(body), file_field, text);
    // A missing file field and an empty one are both refused as required.
    if (!text || text->empty()) {
        throw validation_error(file_field, std::string("Field '") + file_field + "' is required.");
    }
    // The bound is the Base64 length, with padding, of kMaxFileBytes bytes. A 10-byte limit, for
    // instance, gives (10 + 2) / 3 * 4 = 16 characters. Checking the length first refuses an
    // oversized file before any decoding.
    if (text->size() > (service::kMaxFileBytes + 2) / 3 * 4) {
        throw ApiError(413, "PAYLOAD_TOO_LARGE", "The file is larger than 35 MiB.");
    }
    service::DocumentInput document;
    document.bytes = service::decode_base64_file(std::move(*text));
    input::Fields fields(request);
    // The file name defaults to "file" when the body has none.
    document.file_name = fields.text("file_name").value_or("file");
    // A caller tied to a processing unit has its unit chosen by the service, so business_unit_id
    // is accepted and ignored. Any other caller must name the unit.
    if (caller.processing_unit) {
        fields.ignore({"business_unit_id"}); // the service sends it to the key's unit
    } else {
        document.business_unit_id = fields.required_text("business_unit_id");
    }
    fields.reject_unknown();
    return document;
}

bool is_money(const json& value) {
    // Money is a string: an optional minus, 1 to 15 digits and exactly two decimals. "12.50"
    // passes, while "12.5" and the number 12.5 do not.
    static const std::regex form(R"(-?\d{1,15}\.\d{2})");
    return value.is_string() && std::regex_match(value.get<std::string>(), form);
}

// The confirmed document content, checked member by member before anything changes.
void check_details(const json& details) {
    // fields defaults to null and so is required, while vat_rates and line_items default to empty
    // arrays and may be left out.
    const json& list = details.value("fields", json());
    if (!list.is_array()) {
        throw validation_error("details.fields", "details.fields must be a list.");
    }
    for (const auto& field : list) {
        if (!field.is_object() || !field.contains("name") || !field["name"].is_string() ||
            !field.contains("value") || !field["value"].is_array()) {
            throw validation_error("details.fields",
                                   "Every field needs a name and a list of values.");
        }
        for (const auto& value : field["value"]) {
            // An entry may leave out value or give it as text, null or a number. Any other type,
            // such as an object or a boolean, is refused.
            if (!value.is_object() || (value.contains("value") && !value["value"].is_string() &&
                                       !value["value"].is_null() && !value["value"].is_number())) {
                throw validation_error("details.fields", "Field '" +
                                                             field["name"].get<std::string>() +
                                                             "' has a value that is not text.");
            }
            // Each coordinate that is present must be a number or null.
            for (const char* coordinate : {"x", "y", "width", "height", "page_number"}) {
                if (value.contains(coordinate) && !value[coordinate].is_number() &&
                    !value[coordinate].is_null()) {
                    throw validation_error("details.fields", std::string("Coordinate '") +
                                                                 coordinate +
                                                                 "' must be a number.");
                }
            }
        }
    }
    const json& rates = details.value("vat_rates", json::array());
    if (!rates.is_array()) {
        throw validation_error("details.vat_rates", "details.vat_rates must be a list.");
    }
    for (const auto& rate : rates) {
        // Each row needs all three of percentage, net and vat in the money form, and a row missing
        // any one is refused.
        if (!rate.is_object() || !is_money(rate.value("percentage", json())) ||
            !is_money(rate.value("net", json())) || !is_money(rate.value("vat", json()))) {
            throw validation_error(
                "details.vat_rates",
                "Every VAT row needs percentage, net and vat with two decimals.");
        }
    }
    // Only the list shape of line_items is checked; its entries are passed on as they are.
    if (!details.value("line_items", json::array()).is_array()) {
        throw validation_error("details.line_items", "details.line_items must be a list.");
    }
}

service::ConfirmInput confirm_input(const std::string& id, const json& body) {
    input::Fields fields(body);
    // received_invoice_id is optional, but when present it must equal the id in the path.
    if (const auto named = fields.text("received_invoice_id"); named && *named != id) {
        throw validation_error("received_invoice_id",
                               "received_invoice_id does not match the address.");
    }
    const json* details = fields.object("details", false);
    if (!details) {
        throw validation_error("details", "Field 'details' is required.");
    }
    // The whole details object is checked before anything is copied, so an invalid one changes
    // nothing.
    check_details(*details);
    service::ConfirmInput confirmed;
    confirmed.details = *details;
    // The optional flags default to false and merge_attachments to an empty list.
    confirmed.is_proforma = fields.boolean("is_proforma").value_or(false);
    confirmed.merge_attachments =
        fields.text_list("merge_attachments").value_or(std::vector<std::string>{});
    confirmed.ignore_duplicate_check = fields.boolean("ignore_duplicate_check").value_or(false);
    // minimax_customer_id is accepted so that reject_unknown does not refuse it, but its value is
    // not used.
    fields.ignore({"minimax_customer_id"});
    fields.reject_unknown();
    return confirmed;
}

// How a caller that exported the invoice itself ends the export.
store::InvoiceStatus status_change(const json& body) {
    input::Fields fields(body);
    const auto status = fields.one_of("status", {"EXPORTED", "EXPORT_ERROR"});
    // Unknown members are refused before a missing status is reported.
    fields.reject_unknown();
    if (!status) {
        throw validation_error("status", "status is EXPORTED or EXPORT_ERROR.");
    }
    return *store::kInvoiceStatusText.parse(*status); // one of the two names above
}

bool flag(const httplib::Request& req, const char* key, bool otherwise) {
    const auto value = query_text(req, key);
    // An absent or empty flag takes the default. Only the exact texts true and false are accepted,
    // so "True" or "1" is refused.
    if (!value || value->empty()) {
        return otherwise;
    }
    if (*value != "true" && *value != "false") {
        throw validation_error(key, std::string(key) + " is true or false.");
    }
    return *value == "true";
}

std::optional<std::string> date_param(const httplib::Request& req, const char* key) {
    static const std::regex form(R"(\d{4}-\d{2}-\d{2})");
    auto value = query_text(req, key);
    // An empty date counts as absent. Only the digit shape is checked here, not whether the date
    // exists.
    if (value && value->empty()) {
        value.reset();
    }
    if (value && !std::regex_match(*value, form)) {
        throw validation_error(key, std::string(key) + " is a date written YYYY-MM-DD.");
    }
    return value;
}

std::optional<std::string> filter_text(const httplib::Request& req, const char* key) {
    auto value = query_text(req, key);
    // An empty filter counts as absent, so ?supplier_name= does not filter for empty names.
    return value && !value->empty() ? value : std::nullopt;
}

// All filters are optional. The status text must be a known status name and becomes a one-item
// list. The query's document_id_number filters on invoice_number.
store::InvoiceFilter filter_of(const httplib::Request& req) {
    store::InvoiceFilter filter;
    filter.ascending = flag(req, "sort_ascending", false);
    filter.business_unit_id = filter_text(req, "business_unit_id");
    if (const auto status = filter_text(req, "status")) {
        const auto known = store::kInvoiceStatusText.parse(*status);
        if (!known) {
            throw validation_error("status", "Unknown status " + *status + ".");
        }
        filter.statuses = std::vector<store::InvoiceStatus>{*known};
    }
    filter.from_date = date_param(req, "from_date");
    filter.to_date = date_param(req, "to_date");
    filter.file_name = filter_text(req, "file_name");
    filter.supplier_name = filter_text(req, "supplier_name");
    filter.supplier_vat_id = filter_text(req, "supplier_vat_id");
    filter.invoice_number = filter_text(req, "document_id_number");
    return filter;
}

} // namespace

void add_received_invoice_routes(httplib::Server& server, service::Services& s) {
    // Both invoices and s are captured by reference in every handler, so the Services must live as
    // long as the server.
    auto& invoices = *s.received_invoices;
    const std::string one = std::string("/api/received-invoices/") + id_segment;

    // Builds a content-reader handler for either submission route. batch chooses the JSON member
    // holding the file ("file" for a batch, "base64file" otherwise) and is passed on to submit.
    auto submit = [&s, &invoices](bool batch) {
        return [&s, &invoices, batch](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& content) {
            // The whole body is read before any refusal, so the connection stays in step.
            std::string body = read_document_body(req, res, content);
            // Authentication comes after the body is read, so even a refused caller's body is
            // fully consumed.
            const auto caller = caller_of(req, s.access);
            std::optional<service::IdempotencyKey> key;
            if (req.has_header("Idempotency-Key")) {
                // The key pairs the client's header with a hash of the exact body. It is computed
                // here, before the body is moved into document_input.
                key = service::IdempotencyKey{req.get_header_value("Idempotency-Key"),
                                              crypto::sha256_hex(body)};
            }
            // A key that matches an earlier submission answers that receipt without decoding the
            // file again.
            auto receipt = key ? invoices.repeated(caller, *key) : std::nullopt;
            if (!receipt) {
                receipt = invoices.submit(
                    caller, document_input(std::move(body), batch ? "file" : "base64file", caller),
                    batch, key);
            }
            send_json(
                res,
                {{"aggregate_id", receipt->id}, {"status", store::status_text(receipt->status)}},
                201);
            // A repeat answers the first document again; its people heard of it then.
            if (receipt->created) {
                s.notifications.document_received(receipt->id);
            }
        };
    };
    // Both routes use the content-reader form, so httplib hands the body over in chunks instead of
    // reading it in advance.
    server.Post("/api/v1/process-invoice", submit(false));
    server.Post("/api/v1/batch/process-document", submit(true));

    server.Get("/api/received-invoices", [&s, &invoices](const httplib::Request& req,
                                                         httplib::Response& res) {
        // A page is reserved at 64 + records × listed_invoice_size; a page of 100 reserves 102464
        // bytes before writing.
        send_list(res, invoices.list(caller_of(req, s.access), filter_of(req), page_of(req)),
                  write_listed, listed_invoice_size);
    });
    server.Get(std::string("/api/business-units/") + id_segment + "/waiting-review",
               [&s, &invoices](const httplib::Request& req, httplib::Response& res) {
                   // The unit's id comes from the path, and the list may be paged like the main
                   // one.
                   send_list(res,
                             invoices.waiting_review(caller_of(req, s.access), record_id(req),
                                                     page_of(req)),
                             write_listed, listed_invoice_size);
               });
    server.Get("/api/tenant/waiting-export", [&s, &invoices](const httplib::Request& req,
                                                             httplib::Response& res) {
        // Units by id, as the map keeps them.
        json_output::Writer out;
        out.begin_object();
        // The answer is one object keyed by unit id, each holding a list of that unit's invoices.
        for (const auto& [unit_id, shown] : invoices.waiting_export(caller_of(req, s.access))) {
            out.key(unit_id);
            out.begin_array();
            for (const auto& invoice : shown) {
                write_listed(out, invoice);
            }
            out.end_array();
        }
        out.end_object();
        send_json_text(res, out.take());
    });
    server.Get("/api/events", [&s, &invoices](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        const auto id = query_text(req, "aggregate_id");
        if (!id || id->empty()) {
            throw validation_error("aggregate_id", "aggregate_id is required.");
        }
        // Events default to 20. Text that stoi cannot read becomes 0, which the range check then
        // refuses with the same message as a value out of range.
        int limit = 20;
        if (const auto text = query_text(req, "limit")) {
            try {
                limit = std::stoi(*text);
            } catch (const std::exception&) {
                limit = 0;
            }
            if (limit < 1 || limit > 1000) {
                throw validation_error("limit", "limit is a whole number from 1 to 1000.");
            }
        }
        json results = json::array();
        // Each event is moved into event_to_json rather than copied.
        for (auto& event : invoices.events(caller, *id, limit)) {
            results.push_back(event_to_json(std::move(event)));
        }
        send_json(res, {{"results", std::move(results)}});
    });
    server.Get(one, [&s, &invoices](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        // A single invoice is written with its full content, details and text blocks included.
        // Opening it does not move it into review unless put_in_review=true.
        json_output::Writer out(4096);
        write_invoice(out, invoices.get(caller, record_id(req), flag(req, "put_in_review", false)),
                      true);
        send_json_text(res, out.take());
    });
    server.Get(one + "/export-data",
               [&s, &invoices](const httplib::Request& req, httplib::Response& res) {
                   const auto caller = caller_of(req, s.access);
                   // Fetching export data moves the invoice into export unless put_in_export=false
                   // is given.
                   send_json(res, export_data_to_json(invoices.export_data(
                                      caller, record_id(req), flag(req, "put_in_export", true))));
               });
    server.Post(one + "/confirm",
                [&s, &invoices](const httplib::Request& req, httplib::Response& res) {
                    const auto caller = caller_of(req, s.access);
                    const std::string id = record_id(req);
                    // The id from the path is checked by record_id first and then compared with
                    // any received_invoice_id in the body.
                    invoices.confirm(caller, id, confirm_input(id, body_of(req)));
                    res.status = 204;
                });
    server.Patch(one + "/status",
                 [&s, &invoices](const httplib::Request& req, httplib::Response& res) {
                     const auto caller = caller_of(req, s.access);
                     const std::string id = record_id(req);
                     // The body must give status as EXPORTED or EXPORT_ERROR and nothing else.
                     invoices.set_status(caller, id, status_change(body_of(req)));
                     res.status = 204;
                 });
    using Action =
        void (service::ReceivedInvoiceService::*)(const service::Caller&, const std::string&);
    // Each suffix is paired with a member function that takes only the caller and the id, so all
    // five routes share one handler shape.
    const std::pair<const char*, Action> actions[] = {
        {"/reject", &service::ReceivedInvoiceService::reject},
        {"/bad-model", &service::ReceivedInvoiceService::bad_model},
        {"/put-to-waiting-review", &service::ReceivedInvoiceService::put_to_waiting_review},
        {"/retry-extraction", &service::ReceivedInvoiceService::retry_extraction},
        {"/reexport", &service::ReceivedInvoiceService::reexport},
    };
    for (const auto& [suffix, action] : actions) {
        // One POST route per entry, each answering 204 with no body once its action returns.
        server.Post(one + suffix,
                    [&s, &invoices, action](const httplib::Request& req, httplib::Response& res) {
                        const auto caller = caller_of(req, s.access);
                        (invoices.*action)(caller, record_id(req));
                        res.status = 204;
                    });
    }

    // Export files and previews are fetched bare: the signed address is the permission.
    server.Get(std::string("/files/received-invoices/") + id_segment +
                   "/(file|adjusted_file|original|xml|envelope)",
               [&invoices](const httplib::Request& req, httplib::Response& res) {
                   // matches[2] names which of the five files is wanted. Missing expires or
                   // signature are passed as empty strings for the service to judge.
                   const auto served = invoices.file(record_id(req), req.matches[2],
                                                     query_text(req, "expires").value_or(""),
                                                     query_text(req, "signature").value_or(""));
                   // filename* with UTF-8 percent-encoding carries names that are not ASCII, and
                   // attachment asks the client to download rather than display.
                   res.set_header("Content-Disposition",
                                  "attachment; filename*=UTF-8''" +
                                      httplib::detail::encode_query_param(served.name));
                   // no-store keeps caches from holding a file that was reached through a signed
                   // address.
                   res.set_header("Cache-Control", "no-store");
                   res.set_content(served.bytes, served.content_type);
               });
}

} // namespace korvel::controller
