#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::extraction {

// A rectangle in pixels of the page rendered at 300 dpi, origin top left, y downward.
// Every member is -1 when the value was not located on any page.
struct Box {
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
    int page = -1; // 0-based

    bool located() const { return page >= 0; }
    bool operator==(const Box&) const = default;
};

// The smallest box holding both; a box not located yet takes the other.
Box unite(const Box& a, const Box& b);

// The fields every document type is named from. The review layouts rename and subset these.
enum class FieldKey {
    SupplierName,
    SupplierVatId,
    BuyerVatId,
    InvoiceNumber,
    InvoiceDate,
    ServiceDate,
    PaymentDueDate,
    Currency,
    NetAmount,
    VatAmount,
    TotalAmount,
    Iban,
    PaymentReference,
    PurposeCode,
    PurchasingOrder,
    DeliveryNote,
    DocumentKind, // "INVOICE" or "CREDIT_NOTE"
    BuyerName,
};
inline constexpr int kFieldKeyCount = static_cast<int>(FieldKey::BuyerName) + 1;

enum class DataType { String, Number, Date, VatId };

struct FieldValue {
    std::optional<std::string> value; // machine form: "YYYY-MM-DD", "-114.36", "SI12345678"
    Box box;
    double confidence = 0;
};

struct Field {
    FieldKey key;
    std::vector<FieldValue> values; // empty when not found
};

struct VatRow {
    std::string rate; // "22.00"
    std::string base; // "100.00"
    std::string vat;  // "22.00"
    Box box;          // where the row's VAT amount stands
};

enum class LineKey { Description, Quantity, UnitPrice, Amount, VatRate };

struct LineItem {
    struct Cell {
        LineKey key;
        FieldValue value;
    };
    std::vector<Cell> cells;
};

// A line of text on a page with its readings as each kind, for click-to-fill in the review.
struct TextBlock {
    std::string text;
    Box box;
    std::optional<double> number;
    std::optional<std::string> vat_id;
    std::optional<std::string> date;
};

struct ExtractionResult {
    // "text" (PDF text layer), "ocr", or the electronic invoice it was read from: "eslog"
    // (e-SLOG 2.0), "en16931" (CII or UBL), "zugferd1" (ZUGFeRD 1.0), each with "-pdf" when
    // the XML came attached to a PDF.
    std::string recognition_type;
    int page_count = 0;
    std::vector<Field> fields; // one per FieldKey, in FieldKey order
    std::vector<VatRow> vat_rows;
    std::vector<LineItem> line_items;
    std::vector<TextBlock> text_blocks;
    // What the reading noticed that a person may want to know, one sentence each: an attached
    // XML that could not be read, a page that disagrees with its XML.
    std::vector<std::string> notes;

    const Field& field(FieldKey key) const { return fields.at(static_cast<int>(key)); }
    Field& field(FieldKey key) { return fields.at(static_cast<int>(key)); }
    // The first value of a field, or nullopt when it is empty.
    std::optional<std::string> value(FieldKey key) const;
};

// One field per key, each with no values.
std::vector<Field> empty_fields();

struct FieldInfo {
    FieldKey key;
    const char* name; // canonical key, as the generic layout names it
    DataType type;
    bool multiple;
};
const FieldInfo& field_info(FieldKey key);
const char* line_key_name(LineKey key);
const char* data_type_name(DataType type);

enum class FailureKind {
    Unsupported, // not a PDF, image or electronic invoice
    Corrupt,     // cannot be read
    Encrypted,   // needs a password
    TooLarge,    // pages, page size or pixels beyond the limits
    TimeLimit,   // the worker passed its time limit
    MemoryLimit, // the worker passed its memory limit
    Crashed,     // the worker died
};
const char* failure_kind_name(FailureKind kind);

struct Failure {
    FailureKind kind;
    std::string reason; // one line for the log and the failure event
};

// One document of a batch file: its pages and what was extracted from them, with page numbers
// relative to the part.
struct DocumentPart {
    int first_page = 0; // 0-based page of the batch file
    int page_count = 0;
    ExtractionResult result;
};

// Either a result or the reason the document could not be extracted.
template <class T> struct Outcome {
    std::optional<T> value;
    std::optional<Failure> failure;

    static Outcome ok(T v) { return Outcome{std::move(v), std::nullopt}; }
    static Outcome fail(FailureKind kind, std::string reason) {
        return Outcome{std::nullopt, Failure{kind, std::move(reason)}};
    }
    explicit operator bool() const { return value.has_value(); }
};

} // namespace korvel::extraction
