/*
 * Lists the states a received invoice can be in and maps each to the upper-case text used for it,
 * through an EnumText table that status_text reads.
 */
#pragma once

#include "core/enum_text.h"

#include <string>
#include <vector>

namespace korvel::store {

// Where a received invoice stands; moved only by the service's lifecycle.
enum class InvoiceStatus {
    created,
    extraction_in_progress,
    extraction_finished,
    extraction_failed,
    waiting_review,
    in_review,
    confirmed,
    in_export,
    exported,
    export_error,
    rejected,
    merged,
};

// The 12 is the number of pairs below, one per enumerator; adding a status means adding its pair
// and raising this count.
inline constexpr EnumText<InvoiceStatus, 12> kInvoiceStatusText{
    "invoice status",
    {{
        {InvoiceStatus::created, "CREATED"},
        {InvoiceStatus::extraction_in_progress, "EXTRACTION_IN_PROGRESS"},
        {InvoiceStatus::extraction_finished, "EXTRACTION_FINISHED"},
        {InvoiceStatus::extraction_failed, "EXTRACTION_FAILED"},
        {InvoiceStatus::waiting_review, "WAITING_REVIEW"},
        {InvoiceStatus::in_review, "IN_REVIEW"},
        {InvoiceStatus::confirmed, "CONFIRMED"},
        {InvoiceStatus::in_export, "IN_EXPORT"},
        {InvoiceStatus::exported, "EXPORTED"},
        {InvoiceStatus::export_error, "EXPORT_ERROR"},
        {InvoiceStatus::rejected, "REJECTED"},
        {InvoiceStatus::merged, "MERGED"},
    }}};

// Copies the text the table returns into an owned string.
inline std::string status_text(InvoiceStatus status) {
    return std::string(kInvoiceStatusText.text(status));
}

} // namespace korvel::store
