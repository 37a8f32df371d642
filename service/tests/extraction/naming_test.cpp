// The canonical result named for each document type, as the review layouts name their fields.
#include "document_types.h"
#include "engine.h"
#include "result_json.h"
#include "sample.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using namespace extraction;
using nlohmann::json;

// Walks the record's received_details fields and returns a pointer to the first one with that
// name, or nullptr if none matches. The pointer points into the record, so it is usable only while
// that record lives.
const json* field(const json& record, const std::string& name) {
    for (const auto& f : record["received_details"]["fields"])
        if (f["name"] == name)
            return &f;
    return nullptr;
}

// The group follows from the document type's name alone. A name that matches none of the listed
// types, such as "custom-model", falls to Generic.
TEST(Naming, DocumentTypesChooseTheirGroupAsTheReviewDoes) {
    const struct {
        const char* name;
        DocumentTypeGroup group;
    } cases[] = {
        {"invoice-morva-v1-production", DocumentTypeGroup::V1},
        {"invoice-morva-v1-line-items-production", DocumentTypeGroup::V1},
        {"invoice-morva-eslog-production", DocumentTypeGroup::Eslog},
        {"invoice-minimax-production", DocumentTypeGroup::Minimax},
        {"custom-model", DocumentTypeGroup::Generic},
    };
    for (const auto& c : cases)
        EXPECT_EQ(document_type_group(c.name), c.group) << c.name;
}

TEST(Naming, EveryLayoutsNameReadsBackAsTheFieldItNames) {
    // A name two layouts gave to different fields could not be read back: this finds it.
    for (auto group : {DocumentTypeGroup::Generic, DocumentTypeGroup::Eslog, DocumentTypeGroup::V1,
                       DocumentTypeGroup::Minimax})
        for (const auto& named : field_names(group))
            EXPECT_EQ(field_key_of(named.name), named.key) << named.name;
    // Each field key from 0 up to kFieldKeyCount must read back from its canonical name as well.
    // The loop casts plain integers to FieldKey, so it covers the keys only if they run
    // contiguously from zero.
    for (int k = 0; k < kFieldKeyCount; ++k)
        EXPECT_EQ(field_key_of(field_info(static_cast<FieldKey>(k)).name),
                  static_cast<FieldKey>(k));
    // A layout's name can differ from the canonical one and still resolve: "partner" reads as
    // SupplierName.
    EXPECT_EQ(field_key_of("partner"), FieldKey::SupplierName);
    EXPECT_EQ(field_key_of("received_at_date"),
              std::nullopt); // the review's own, not the invoice's
    // Line item names resolve through line_key_of in the same way. An unknown name such as
    // "colour" gives nullopt rather than some default key.
    EXPECT_EQ(line_key_of("item_name"), LineKey::Description);
    EXPECT_EQ(line_key_of("vat_rate"), LineKey::VatRate);
    EXPECT_EQ(line_key_of("colour"), std::nullopt);
}

TEST(Naming, EachTypeGetsItsLayoutKeysFromOneResult) {
    // One extraction of one generated sample feeds every case below, so each type is checked
    // against the same extracted total.
    const auto s = corpus::make_sample(21, 0);
    auto r = extract(s.pdf, s.name);
    ASSERT_TRUE(r);
    const auto total = *r.value->value(FieldKey::TotalAmount);
    const struct {
        const char* type;
        const char* total_key;
        const char* number_key;
        bool vat_rows;
    } cases[] = {
        {"invoice-morva-v1-production", "gross", "inv_num", true},
        {"invoice-morva-eslog-production", "total_amount", "invoice_number", true},
        {"invoice-minimax-production", "total_amount", "invoice_number", true},
        {"custom-model", "total_amount", "invoice_number", false},
    };
    // For each type, the total must appear under that type's own key as a NUMBER holding the
    // extracted value, and the invoice number must appear under its own key. vat_rates is filled
    // for every type except custom-model.
    for (const auto& c : cases) {
        const auto record = record_json(*r.value, c.type);
        const auto* t = field(record, c.total_key);
        ASSERT_TRUE(t) << c.type;
        EXPECT_EQ((*t)["values"][0]["value"], total) << c.type;
        EXPECT_EQ((*t)["data_type"], "NUMBER");
        ASSERT_TRUE(field(record, c.number_key)) << c.type;
        EXPECT_EQ(record["received_details"]["vat_rates"].empty(), !c.vat_rows) << c.type;
    }
    // v1 has no currency key of its own and names the supplier's VAT id for the publisher.
    const auto v1 = record_json(*r.value, "invoice-morva-v1-production");
    EXPECT_TRUE(field(v1, "vat_id_publisher"));
    EXPECT_TRUE(field(v1, "pay_until"));
    const auto minimax = record_json(*r.value, "invoice-minimax-production");
    EXPECT_TRUE(field(minimax, "currency_code"));
    EXPECT_TRUE(field(minimax, "document_type"));
}

TEST(Naming, MissingValuesAndPagesFollowTheRecordFormat) {
    // The result is built by hand: only the invoice number gets a value and one text block, and
    // every other field comes from empty_fields.
    ExtractionResult r;
    r.recognition_type = "text";
    r.page_count = 1;
    r.fields = empty_fields();
    r.field(FieldKey::InvoiceNumber).values = {FieldValue{"7", Box{10, 20, 30, 40, 0}, 0.9}};
    r.text_blocks.push_back(
        TextBlock{"7", Box{10, 20, 30, 40, 0}, 7.0, std::nullopt, std::nullopt});
    const auto record = record_json(r, "custom-model");
    const auto* number = field(record, "invoice_number");
    ASSERT_TRUE(number);
    EXPECT_EQ((*number)["values"][0]["page_number"], 0);   // field values count pages from 0
    EXPECT_EQ(record["text_blocks"][0]["page_number"], 1); // text blocks from 1
    EXPECT_EQ(record["text_blocks"][0]["parsed_values"]["number"], 7.0);
    // A field without a value still appears, with exactly one value entry. That entry's value is
    // null and its x and page_number are -1, rather than the field being left out.
    const auto* due = field(record, "payment_due_date");
    ASSERT_TRUE(due);
    ASSERT_EQ((*due)["values"].size(), 1u);
    EXPECT_TRUE((*due)["values"][0]["value"].is_null());
    EXPECT_EQ((*due)["values"][0]["x"], -1);
    EXPECT_EQ((*due)["values"][0]["page_number"], -1);

    // The worker's form round-trips.
    const auto back = result_from_json(to_json(r));
    EXPECT_EQ(back.value(FieldKey::InvoiceNumber), "7");
    EXPECT_EQ(back.field(FieldKey::InvoiceNumber).values[0].box, (Box{10, 20, 30, 40, 0}));
    EXPECT_EQ(back.text_blocks[0].box.page, 0);
}

} // namespace
} // namespace korvel
