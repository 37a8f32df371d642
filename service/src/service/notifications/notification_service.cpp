#include "service/notifications/notification_service.h"

#include "core/log.h"
#include "store/business_unit_store.h"
#include "store/received_invoice_store.h"
#include "store/tenant_store.h"

#include <vector>

namespace korvel::service {

const nlohmann::json& NotificationService::effective(const nlohmann::json& unit_settings,
                                                     const nlohmann::json& tenant_settings) {
    return unit_settings.is_object() ? unit_settings : tenant_settings;
}

void NotificationService::document_received(const std::string& invoice_id) {
    struct Message {
        std::string to;
        std::string text;
    };
    const auto messages = context_.db.read([&](store::Connection& c) {
        std::vector<Message> result;
        const auto invoice = store::received_invoice_store::find(c, invoice_id);
        if (!invoice) {
            return result;
        }
        const auto unit = store::business_unit_store::find(c, invoice->business_unit_id);
        const auto tenant = store::tenant_store::find(c, invoice->tenant_id);
        if (!unit || !tenant) {
            return result;
        }
        const auto& settings =
            effective(unit->notification_configuration, tenant->notification_configuration);
        if (!settings.is_object() || !settings.value("notify_new_document", false)) {
            return result;
        }
        const std::string text =
            "A new document was received for " + unit->name + ": " + invoice->original_file_name;
        for (const auto& address : settings.value("notification_emails", nlohmann::json::array())) {
            if (address.is_string()) {
                result.push_back({address.get<std::string>(), text});
            }
        }
        return result;
    });
    // Mail goes out after the read: no connection waits on the mailbox.
    for (const auto& message : messages) {
        try {
            mail_.send(message.to, "new_document", message.text);
        } catch (const std::exception& error) {
            log::error("New-document notification failed",
                       {{"to", message.to}, {"error", error.what()}});
        }
    }
}

} // namespace korvel::service
