/*
 * Serves the business-unit routes: checking an inbox address, listing, creating, reading,
 * updating, deleting and switching a unit on or off. Answers are written by a streaming JSON
 * writer in a fixed key order. A single unit and each item of a page use the same write_unit.
 * Request bodies go through unit_input, which is strict about name and integration type when
 * creating and lenient when updating, and which refuses members it does not know.
 */
#include "controller/controllers.h"
#include "controller/http.h"

#include "core/json_input.h"
#include "service/organisation/configuration.h"

namespace korvel::controller {

namespace {
// This overload writes a configuration that is already parsed as a JSON value.
void write_configuration(json_output::Writer& out, const json& configuration) {
    out.value(configuration);
}

// A business unit's configurations hold no secrets (those of Minimax and Azure belong to tenants),
// so a list passes on the stored text as it is.
void write_configuration(json_output::Writer& out, const store::StoredJson& configuration) {
    // A stored configuration with no text is written as null.
    if (configuration.text) {
        out.json_text(*configuration.text);
    } else {
        out.null();
    }
}

// Members in the order of the keys, as the answers have always had them.
template <class Configuration>
void write_unit(json_output::Writer& out, const store::BusinessUnitOf<Configuration>& u,
                std::optional<int> invoices_waiting_review = std::nullopt) {
    // number_invoices_waiting_review is written only when a count was given, and it sits at its
    // alphabetical place among the keys.
    out.begin_object();
    out.key("active");
    out.boolean(u.active);
    out.key("aggregate_id");
    out.string(u.aggregate_id);
    out.key("extract_line_items");
    out.boolean(u.extract_line_items);
    out.key("ident");
    out.string(u.ident);
    out.key("inbox_email");
    out.optional_string(u.inbox_email);
    out.key("integration_configuration");
    // The three integration configurations are nested under integration_configuration.
    // Notification configuration stays at the top level.
    out.begin_object();
    out.key("export_configuration");
    write_configuration(out, u.export_configuration);
    out.key("import_configuration");
    write_configuration(out, u.import_configuration);
    out.key("processing_configuration");
    write_configuration(out, u.processing_configuration);
    out.end_object();
    out.key("integration_type");
    out.string(u.integration_type);
    out.key("name");
    out.string(u.name);
    out.key("notification_configuration");
    write_configuration(out, u.notification_configuration);
    if (invoices_waiting_review) {
        out.key("number_invoices_waiting_review");
        out.integer(*invoices_waiting_review);
    }
    out.key("read_inbox");
    out.boolean(u.read_inbox);
    out.key("tenant_id");
    out.string(u.tenant_id);
    out.key("vat_id");
    out.optional_string(u.vat_id);
    out.end_object();
}

void send_unit(httplib::Response& res, const store::BusinessUnit& unit, int status = 200) {
    // A single unit gets a writer of its own, and its text is sent as it stands with the given
    // status.
    json_output::Writer out(1024);
    write_unit(out, unit);
    send_json_text(res, out.take(), status);
}

// About what one listed unit takes, so a page's text is allocated once.
constexpr std::size_t listed_unit_size = 640;

// A business-unit model as the client sends it; members the service decides are ignored.
service::BusinessUnitInput unit_input(const json& body, bool creating) {
    input::Fields fields(body);
    // Members the service decides are dropped, so a client may send back a unit it has read
    // without being refused.
    fields.ignore({"aggregate_id", "tenant_id", "active", "number_invoices_waiting_review",
                   "created_at", "updated_at"});
    service::BusinessUnitInput in;
    // On creation, name and one of ESLOG, MINIMAX or INFOR are required. On update, name is
    // checked only when it is sent, and integration_type is taken as free text.
    if (creating) {
        in.name = fields.required_text("name");
        in.integration_type = fields.one_of("integration_type", {"ESLOG", "MINIMAX", "INFOR"});
    } else {
        if (fields.has("name")) {
            in.name = fields.required_text("name");
        }
        in.integration_type = fields.text("integration_type");
    }
    in.ident = fields.text("ident");
    // vat_id and inbox_email are read only when present, so an update without them leaves the
    // fields unset in the input.
    if (fields.has("vat_id")) {
        in.vat_id = fields.text("vat_id", true);
    }
    if (fields.has("inbox_email")) {
        in.inbox_email = fields.text("inbox_email", true);
    }
    in.read_inbox = fields.boolean("read_inbox");
    in.extract_line_items = fields.boolean("extract_line_items");
    if (fields.has("notification_configuration")) {
        // The member is checked to be an object before the raw body value is passed to the
        // configuration reader.
        fields.object("notification_configuration");
        in.notification_configuration =
            service::configuration::read_notifications(body["notification_configuration"], false);
    }
    if (fields.has("integration_configuration")) {
        fields.object("integration_configuration", false);
        in.integration =
            service::configuration::read_integration(body["integration_configuration"], false);
    }
    // This runs after every known member has been read or ignored.
    fields.reject_unknown();
    return in;
}
} // namespace

void add_business_unit_routes(httplib::Server& server, service::Services& s) {
    const std::string one = std::string("/api/business-units/") + id_segment;
    server.Get("/api/business-units/validate-email", [&s](const httplib::Request& req,
                                                          httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        auto unit_id = query_text(req, "business_unit_id");
        // An empty value or the literal text "null" means no unit, so "?business_unit_id=null"
        // checks the address against every unit.
        if (unit_id && (unit_id->empty() || *unit_id == "null")) {
            unit_id.reset();
        }
        // A missing email is passed on as an empty string.
        const bool valid =
            s.business_units.validate_email(caller, query_text(req, "email").value_or(""), unit_id);
        send_json(res, {{"valid", valid}});
    });
    server.Get("/api/business-units", [&s](const httplib::Request& req, httplib::Response& res) {
        // Only the exact text "true" turns counting on. Values such as "1" or "TRUE" leave it off.
        const bool count = query_text(req, "count_invoices_waiting_review").value_or("") == "true";
        // Each listed unit goes through the same write_unit as a single unit, with its count
        // added.
        send_list(
            res, s.business_units.list(caller_of(req, s.access), count, page_of(req)),
            [](json_output::Writer& out, const service::ListedBusinessUnit& listed) {
                write_unit(out, listed.unit, listed.invoices_waiting_review);
            },
            listed_unit_size);
    });
    server.Post("/api/business-units", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_unit(res, s.business_units.create(caller, unit_input(body_of(req), true)), 201);
    });
    server.Get(one, [&s](const httplib::Request& req, httplib::Response& res) {
        send_unit(res, s.business_units.get(caller_of(req, s.access), record_id(req)));
    });
    server.Patch(one, [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_unit(res,
                  s.business_units.update(caller, record_id(req), unit_input(body_of(req), false)));
    });
    server.Delete(one, [&s](const httplib::Request& req, httplib::Response& res) {
        s.business_units.remove(caller_of(req, s.access), record_id(req));
        // Deleting answers 204 with no body.
        res.status = 204;
    });
    server.Patch(one + "/status", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        s.business_units.set_active(caller, record_id(req), active_of(req));
        res.status = 204;
    });
}

} // namespace korvel::controller
