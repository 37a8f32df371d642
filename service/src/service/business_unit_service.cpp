/*
 * Reads and changes a tenant's business units for the API. Each request runs inside one database
 * read or write, and every change first requires the BU_ADMIN rank. visible() loads a unit and
 * treats one from another tenant, or one outside the caller's units, as not found. apply() checks
 * a request body and copies it onto a unit; for a Minimax unit it also confirms the organisation
 * against the tenant's Minimax account. create and update call apply() before storing, so an input
 * error throws before the unit is inserted or updated.
 */
#include "service/business_unit_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/json_input.h"
#include "service/configuration.h"
#include "service/paging.h"
#include "store/business_unit_store.h"
#include "store/received_invoice_store.h"
#include "store/tenant_store.h"
#include "store/user_store.h"

#include <regex>

namespace korvel::service {

using store::BusinessUnit;
using store::Connection;

// Absent optional fields become JSON null instead of being left out. The three integration
// configurations are nested under integration_configuration, the same shape apply() reads back.
json BusinessUnitService::to_json(const BusinessUnit& u) {
    auto optional = [](const std::optional<std::string>& v) {
        return v ? json(*v) : json(nullptr);
    };
    return {{"aggregate_id", u.aggregate_id},
            {"tenant_id", u.tenant_id},
            {"name", u.name},
            {"ident", u.ident},
            {"vat_id", optional(u.vat_id)},
            {"integration_type", u.integration_type},
            {"inbox_email", optional(u.inbox_email)},
            {"read_inbox", u.read_inbox},
            {"extract_line_items", u.extract_line_items},
            {"integration_configuration",
             {{"import_configuration", u.import_configuration},
              {"export_configuration", u.export_configuration},
              {"processing_configuration", u.processing_configuration}}},
            {"notification_configuration", u.notification_configuration},
            {"active", u.active}};
}

// A missing unit, a unit of another tenant and a unit hidden from the caller all give the same
// 404, so the caller cannot tell which case it was.
BusinessUnit BusinessUnitService::visible(Connection& c, const Caller& caller,
                                          const std::string& id) {
    auto unit = store::business_unit_store::find(c, id);
    if (!unit || unit->tenant_id != caller.tenant_id || !caller.may_see_unit(id)) {
        throw not_found("Business unit");
    }
    return *unit;
}

// Splits the address at its last '@'. The local part must be one or more letters, digits, '.', '_'
// or '-', and the domain must equal the configured service mail domain exactly. An address with no
// '@' or an empty local part fails.
bool BusinessUnitService::valid_inbox(const std::string& email) const {
    static const std::regex local_part("^[a-zA-Z0-9._-]+$");
    const auto at = email.rfind('@');
    return at != std::string::npos && std::regex_match(email.substr(0, at), local_part) &&
           email.substr(at + 1) == context_.settings.service_mail_domain;
}

json BusinessUnitService::list(const Caller& caller, bool count_waiting_review,
                               const std::optional<store::Page>& page) const {
    return context_.db.read([&](Connection& c) {
        const auto units =
            store::business_unit_store::list(c, caller.tenant_id, caller.visible_units(), page);
        return list_answer(units, page, [&](const BusinessUnit& unit) {
            json record = to_json(unit);
            if (count_waiting_review) {
                // Done with one count query per listed unit, inside the same read; both review
                // states count.
                record["number_invoices_waiting_review"] = store::received_invoice_store::count_in_unit(
                    c, unit.aggregate_id, {"WAITING_REVIEW", "IN_REVIEW"});
            }
            return record;
        });
    });
}

json BusinessUnitService::get(const Caller& caller, const std::string& id) const {
    return context_.db.read([&](Connection& c) { return to_json(visible(c, caller, id)); });
}

void BusinessUnitService::apply(Connection& c, BusinessUnit& u, const json& body,
                                bool creating) const {
    input::Fields fields(body);
    // Server-owned keys, as returned by a GET, are accepted and dropped so that a fetched record
    // can be sent back unchanged. Any other unknown key fails at reject_unknown below.
    fields.ignore({"aggregate_id", "tenant_id", "active", "number_invoices_waiting_review",
                   "created_at", "updated_at"});
    if (creating) {
        u.name = fields.required_text("name");
        // A missing type comes back empty and is reported as required.
        u.integration_type =
            fields.one_of("integration_type", {"ESLOG", "MINIMAX", "INFOR"}).value_or("");
        if (u.integration_type.empty()) {
            throw validation_error("integration_type", "Field 'integration_type' is required.");
        }
    } else {
        if (fields.has("name")) {
            u.name = fields.required_text("name");
        }
        // On update the type may be sent again, but only unchanged.
        if (auto type = fields.text("integration_type"); type && *type != u.integration_type) {
            throw validation_error("integration_type",
                                   "The integration type of a business unit is fixed.");
        }
    }
    // The ident changes only when it is given as text; this path never clears it.
    if (auto ident = fields.text("ident")) {
        u.ident = *ident;
    }
    if (fields.has("vat_id")) {
        u.vat_id = fields.text("vat_id", true);
    }
    if (fields.has("inbox_email")) {
        u.inbox_email = fields.text("inbox_email", true);
        // An empty address is stored as no inbox, so it is never checked against the domain.
        if (u.inbox_email && u.inbox_email->empty()) {
            u.inbox_email.reset();
        }
        if (u.inbox_email && !valid_inbox(*u.inbox_email)) {
            throw validation_error("inbox_email", "The import mailbox must be an address of " +
                                                      context_.settings.service_mail_domain + ".");
        }
    }
    for (auto [key, target] :
         {std::pair{"read_inbox", &u.read_inbox}, {"extract_line_items", &u.extract_line_items}}) {
        // Each flag is overwritten only when its key is present.
        if (auto value = fields.boolean(key)) {
            *target = *value;
        }
    }
    if (fields.has("notification_configuration")) {
        fields.object("notification_configuration");
        u.notification_configuration =
            configuration::read_notifications(body["notification_configuration"], false);
    }
    if (fields.has("integration_configuration")) {
        fields.object("integration_configuration", false);
        const auto integration =
            configuration::read_integration(body["integration_configuration"], false);
        // All three configurations are replaced together from whatever read_integration returns.
        u.import_configuration = integration.import_configuration;
        u.export_configuration = integration.export_configuration;
        u.processing_configuration = integration.processing_configuration;
    }
    fields.reject_unknown();

    // Runs on create and on every update of a Minimax unit, even an update that does not touch the
    // ident, so the organisation is checked again each time.
    if (u.integration_type == "MINIMAX") {
        // A Minimax unit is one organisation of the tenant's Minimax account.
        if (u.ident.empty() || u.ident.find_first_not_of("0123456789") != std::string::npos ||
            u.ident.size() > 18) {
            throw validation_error("ident", "A Minimax unit's ident is its organisation id.");
        }
        const auto tenant = store::tenant_store::find(c, u.tenant_id);
        const auto organisation =
            minimax_.organisation(std::stoll(u.ident));
        // A missing tenant, or an import configuration that is not an object, gives an empty
        // account name.
        const std::string account = tenant && tenant->import_configuration.is_object()
                                        ? tenant->import_configuration.value("username", "")
                                        : "";
        if (!organisation || organisation->account_username != account) {
            throw ApiError(400, "MINIMAX_ORGANIZATION_NOT_FOUND",
                           "The organisation is not in the tenant's Minimax account.");
        }
        // Distinct error codes let the client tell a foreign organisation from one that only lacks
        // API access.
        if (!organisation->api_access) {
            throw ApiError(400, "MINIMAX_NO_API_ACCESS", "The organisation has no API access.",
                           "NO_API_ACCESS");
        }
    }
}

json BusinessUnitService::create(const Caller& caller, const json& body) {
    require_rank(caller, "BU_ADMIN");
    BusinessUnit u;
    u.aggregate_id = crypto::uuid4();
    u.tenant_id = caller.tenant_id;
    u.created_at = u.updated_at = clock::iso8601(clock::now_ms());
    return context_.db.write([&](Connection& c) {
        apply(c, u, body, true);
        store::business_unit_store::insert(c, u);
        // A unit administrator limited to some units keeps seeing what they create.
        if (!caller.sees_all_units() && caller.user.tenant_id == caller.tenant_id) {
            auto creator = store::user_store::find(c, caller.user.aggregate_id);
            creator->authorized_business_unit_ids.push_back(u.aggregate_id);
            store::user_store::update(c, *creator);
        }
        return to_json(u);
    });
}

json BusinessUnitService::update(const Caller& caller, const std::string& id, const json& body) {
    require_rank(caller, "BU_ADMIN");
    return context_.db.write([&](Connection& c) {
        // Visibility is checked before the body, so an unseen unit gives 404 rather than a
        // validation error.
        BusinessUnit u = visible(c, caller, id);
        apply(c, u, body, false);
        u.updated_at = clock::iso8601(clock::now_ms());
        store::business_unit_store::update(c, u);
        return to_json(u);
    });
}

void BusinessUnitService::remove(const Caller& caller, const std::string& id) {
    require_rank(caller, "BU_ADMIN");
    context_.db.write([&](Connection& c) {
        // The result is discarded; the call only enforces visibility before the delete.
        visible(c, caller, id);
        store::business_unit_store::remove(c, id);
    });
}

void BusinessUnitService::set_active(const Caller& caller, const std::string& id,
                                     const json& body) {
    require_rank(caller, "BU_ADMIN");
    input::Fields fields(body);
    // The body is checked before any write is opened.
    const bool active = fields.required_boolean("active");
    fields.reject_unknown();
    context_.db.write([&](Connection& c) {
        BusinessUnit u = visible(c, caller, id);
        u.active = active;
        u.updated_at = clock::iso8601(clock::now_ms());
        store::business_unit_store::update(c, u);
    });
}

json BusinessUnitService::validate_email(const Caller& caller, const std::string& email,
                                         const std::optional<std::string>& unit_id) const {
    require_rank(caller, "BU_ADMIN");
    return context_.db.read([&](Connection& c) {
        if (unit_id) {
            visible(c, caller, *unit_id);
        }
        // inbox_taken is given the edited unit's id, or an empty id for a new unit, so a unit may
        // keep its own address. A bad address answers valid: false instead of throwing.
        const bool valid = valid_inbox(email) &&
                           !store::business_unit_store::inbox_taken(c, email, unit_id.value_or(""));
        return json{{"valid", valid}};
    });
}

} // namespace korvel::service
