/*
 * Draws simple one-page PDFs with cairo from the text lines in the demo file and hands each one to
 * the received-invoice service as if it had come by email. add_demo_documents walks the tenants
 * and their business units and finds their stored ids by matching names. A unit without documents,
 * or without a stored tenant and unit of those names, is skipped.
 */
#include "app/demo_documents.h"

#include "store/business_unit_store.h"
#include "store/tenant_store.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <fstream>

namespace korvel::app {
namespace {

using nlohmann::json;

// cairo's write callback appends each chunk to the std::string passed as the closure and always
// reports success.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// An A4 page with the lines in a readable size; a line starting with "# " is a heading.
std::string invoice_pdf(const json& lines) {
    std::string pdf;
    // 595.28 by 841.89 points is A4.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &pdf, 595.28, 841.89);
    cairo_t* cr = cairo_create(surface);
    double y = 72;
    for (const auto& line : lines) {
        std::string text = line.get<std::string>();
        const bool heading = text.rfind("# ", 0) == 0;
        if (heading) {
            text.erase(0, 2);
        }
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               heading ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, heading ? 16 : 11);
        cairo_move_to(cr, 56, y);
        cairo_show_text(cr, text.c_str());
        y += heading ? 28 : 18;
    }
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Finishing writes the rest of the PDF through the callback, so pdf is complete only after
    // this call.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

} // namespace

int add_demo_documents(service::Context& context, service::ReceivedInvoiceService& invoices,
                       const std::filesystem::path& file) {
    std::ifstream in(file);
    const json demo = json::parse(in);
    int received = 0;
    for (const auto& t : demo.value("tenants", json::array())) {
        for (const auto& u : t.value("business_units", json::array())) {
            if (!u.contains("documents")) {
                continue;
            }
            // The tenant and the unit are matched by name, and the first pair found wins.
            const auto ids = context.db.read([&](store::Connection& c) -> std::optional<std::pair<std::string, std::string>> {
                for (const auto& tenant : store::tenant_store::list(c, std::nullopt)) {
                    if (tenant.name != t.value("name", "")) {
                        continue;
                    }
                    for (const auto& unit : store::business_unit_store::list(c, tenant.aggregate_id, std::nullopt, std::nullopt)) {
                        if (unit.name == u.value("name", "")) {
                            return std::pair(tenant.aggregate_id, unit.aggregate_id);
                        }
                    }
                }
                return std::nullopt;
            });
            if (!ids) {
                continue;
            }
            // Each document is received as an email with the sender and subject from the file; the
            // file name defaults to "invoice.pdf".
            for (const auto& document : u["documents"]) {
                invoices.receive(ids->first, ids->second, invoice_pdf(document.at("lines")),
                                 document.value("file_name", "invoice.pdf"),
                                 {{"type", "EMAIL"},
                                  {"from_email", document.value("from_email", "")},
                                  {"subject", document.value("subject", "")}});
                ++received;
            }
        }
    }
    // Counts only documents handed to receive, not units that were skipped.
    return received;
}

} // namespace korvel::app
