/*
 * Implements the placeholder extraction. Each call returns one document covering the whole file,
 * with every expected field listed but empty, and no VAT rates, line items or text blocks. The
 * type is e-SLOG only when the bytes contain the e-SLOG namespace marker.
 */
#include "service/extraction.h"

namespace korvel::service {

std::vector<ExtractedDocument> EmptyExtraction::extract(std::string_view document, std::string_view,
                                                        int pages, bool) {
    static const char* const names[] = {
        "supplier_name", "supplier_vat_id", "buyer_vat_id", "invoice_number", "invoice_date",
        "service_date", "payment_due_date", "currency", "net_amount", "vat_amount", "total_amount",
        "iban", "payment_reference", "purchasing_order", "delivery_note"};
    nlohmann::json fields = nlohmann::json::array();
    for (const char* name : names) {
        fields.push_back({{"name", name}, {"data_type", "string"}, {"multiple_values", false},
                          {"values", nlohmann::json::array()}});
    }
    ExtractedDocument result;
    // pages is a count and last_page is 0-based and inclusive, so 3 pages give 2; a count of 0 or
    // less is clamped to 0.
    result.last_page = std::max(0, pages - 1);
    result.recognition_type = document.find("urn:eslog:2.00") != std::string_view::npos ? "eslog" : "text";
    result.received_details = {{"fields", fields},
                               {"vat_rates", nlohmann::json::array()},
                               {"line_items", nlohmann::json::array()}};
    result.text_blocks = nlohmann::json::array();
    return {result};
}

} // namespace korvel::service
