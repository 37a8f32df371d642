#include "controller/controllers.h"
#include "controller/http.h"

#include "core/json_input.h"
#include "service/configuration.h"

namespace korvel::controller {

namespace {
// Built member by member from a record taken by value: a list's configurations are moved into
// the answer instead of deep-copied, which was most of a page's cost.
json to_json(store::BusinessUnit u) {
    json answer = json::object();
    answer["aggregate_id"] = std::move(u.aggregate_id);
    answer["tenant_id"] = std::move(u.tenant_id);
    answer["name"] = std::move(u.name);
    answer["ident"] = std::move(u.ident);
    answer["vat_id"] = optional_json(u.vat_id);
    answer["integration_type"] = std::move(u.integration_type);
    answer["inbox_email"] = optional_json(u.inbox_email);
    answer["read_inbox"] = u.read_inbox;
    answer["extract_line_items"] = u.extract_line_items;
    answer["integration_configuration"] =
        integration_answer(std::move(u.import_configuration), std::move(u.export_configuration),
                           std::move(u.processing_configuration));
    answer["notification_configuration"] = std::move(u.notification_configuration);
    answer["active"] = u.active;
    return answer;
}

json listed_to_json(service::ListedBusinessUnit listed) {
    json record = to_json(std::move(listed.unit));
    if (listed.invoices_waiting_review) {
        record["number_invoices_waiting_review"] = *listed.invoices_waiting_review;
    }
    return record;
}

// A business-unit model as the client sends it; members the service decides are ignored.
service::BusinessUnitInput unit_input(const json& body, bool creating) {
    input::Fields fields(body);
    fields.ignore({"aggregate_id", "tenant_id", "active", "number_invoices_waiting_review",
                   "created_at", "updated_at"});
    service::BusinessUnitInput in;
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
    if (fields.has("vat_id")) {
        in.vat_id = fields.text("vat_id", true);
    }
    if (fields.has("inbox_email")) {
        in.inbox_email = fields.text("inbox_email", true);
    }
    in.read_inbox = fields.boolean("read_inbox");
    in.extract_line_items = fields.boolean("extract_line_items");
    if (fields.has("notification_configuration")) {
        fields.object("notification_configuration");
        in.notification_configuration =
            service::configuration::read_notifications(body["notification_configuration"], false);
    }
    if (fields.has("integration_configuration")) {
        fields.object("integration_configuration", false);
        in.integration =
            service::configuration::read_integration(body["integration_configuration"], false);
    }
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
        if (unit_id && (unit_id->empty() || *unit_id == "null")) {
            unit_id.reset();
        }
        const bool valid =
            s.business_units.validate_email(caller, query_text(req, "email").value_or(""), unit_id);
        send_json(res, {{"valid", valid}});
    });
    server.Get("/api/business-units", [&s](const httplib::Request& req, httplib::Response& res) {
        const bool count = query_text(req, "count_invoices_waiting_review").value_or("") == "true";
        send_json(res,
                  list_answer(s.business_units.list(caller_of(req, s.access), count, page_of(req)),
                              listed_to_json));
    });
    server.Post("/api/business-units", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_json(res, to_json(s.business_units.create(caller, unit_input(body_of(req), true))),
                  201);
    });
    server.Get(one, [&s](const httplib::Request& req, httplib::Response& res) {
        send_json(res, to_json(s.business_units.get(caller_of(req, s.access), record_id(req))));
    });
    server.Patch(one, [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        send_json(res, to_json(s.business_units.update(caller, record_id(req),
                                                       unit_input(body_of(req), false))));
    });
    server.Delete(one, [&s](const httplib::Request& req, httplib::Response& res) {
        s.business_units.remove(caller_of(req, s.access), record_id(req));
        res.status = 204;
    });
    server.Patch(one + "/status", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto caller = caller_of(req, s.access);
        s.business_units.set_active(caller, record_id(req), active_of(req));
        res.status = 204;
    });
}

} // namespace korvel::controller
