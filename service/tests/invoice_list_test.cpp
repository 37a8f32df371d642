// The received-invoice lists of the store: searches through the trigram index and the short ones
// past it, and key-set pages through both.

#include "store/business_unit_store.h"
#include "store/database.h"
#include "store/received_invoice_store.h"
#include "store/tenant_store.h"

#include <gtest/gtest.h>

#include <set>

using korvel::store::Connection;
using korvel::store::Database;
using korvel::store::InvoiceFilter;
using korvel::store::InvoiceStatus;
using korvel::store::Page;
using korvel::store::ReceivedInvoice;
namespace invoices = korvel::store::received_invoice_store;

namespace {

class InvoiceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.write([](Connection& c) {
            korvel::store::Tenant tenant;
            tenant.aggregate_id = "t-1";
            tenant.name = "Office";
            tenant.integration_type = "ESLOG";
            tenant.notification_configuration = nlohmann::json::object();
            korvel::store::tenant_store::insert(c, tenant);
            korvel::store::BusinessUnit unit;
            unit.aggregate_id = "u-1";
            unit.tenant_id = "t-1";
            unit.name = "Unit";
            unit.integration_type = "ESLOG";
            korvel::store::business_unit_store::insert(c, unit);
        });
    }

    // An invoice as the stages leave it: inserted on submission, its summary written on review.
    void add(const std::string& file, std::optional<std::string> supplier,
             std::optional<std::string> number = std::nullopt) {
        db.write([&](Connection& c) {
            ReceivedInvoice invoice;
            invoice.aggregate_id = "i-" + std::to_string(++added);
            invoice.tenant_id = "t-1";
            invoice.business_unit_id = "u-1";
            invoice.status = InvoiceStatus::waiting_review;
            invoice.original_file_name = file;
            invoice.original_key = "key";
            invoice.original_media_type = "application/pdf";
            invoice.source = {{"type", "UPLOAD"}};
            invoice.created_at = invoice.updated_at = "2026-01-01T00:00:00Z";
            invoices::insert(c, invoice);
            invoice.supplier_name = std::move(supplier);
            invoice.supplier_vat_id = "SI" + std::to_string(10000000 + added);
            invoice.invoice_number = std::move(number);
            invoices::update(c, invoice);
        });
    }

    korvel::store::InvoicePage page(const InvoiceFilter& filter, std::optional<Page> paging) {
        return db.read([&](Connection& c) { return invoices::list(c, filter, paging); });
    }

    std::set<std::string> files(InvoiceFilter filter) {
        filter.tenant_id = "t-1";
        std::set<std::string> found;
        for (const auto& invoice : page(filter, std::nullopt).invoices) {
            found.insert(invoice.original_file_name);
        }
        return found;
    }

    // Every invoice of the list, page after page.
    std::vector<std::string> paged(InvoiceFilter filter, int limit, int* pages = nullptr) {
        filter.tenant_id = "t-1";
        std::vector<std::string> found;
        std::optional<std::string> start;
        int count = 0;
        do {
            auto listed = page(filter, Page{limit, start});
            for (const auto& invoice : listed.invoices) {
                found.push_back(invoice.original_file_name);
            }
            start = listed.stopped_at ? listed.stopped_at
                    : static_cast<int>(listed.invoices.size()) == limit
                        ? std::optional(listed.invoices.back().aggregate_id)
                        : std::nullopt;
        } while (start && ++count < 1000);
        if (pages) {
            *pages = count + 1;
        }
        return found;
    }

    Database db{":memory:"};
    int added = 0;
};

TEST_F(InvoiceListTest, SearchesFindPartsOfEachFieldAndTakeWildcardsLiterally) {
    add("Račun 2024-001.pdf", "Čebelarstvo Novak d.o.o.", "2024-001");
    add("50%_popust.pdf", "Quote \"Marks\" & 'Co'", "A*B");
    add("scan.PDF", "ACME Ltd", "x");
    add("500 popust.pdf", std::nullopt);

    using Field = std::optional<std::string> InvoiceFilter::*;
    const struct {
        Field field;
        std::string text;
        std::set<std::string> found;
    } cases[] = {
        {&InvoiceFilter::file_name, "2024-0", {"Račun 2024-001.pdf"}},
        {&InvoiceFilter::file_name, "SCAN", {"scan.PDF"}},
        {&InvoiceFilter::file_name,
         "pdf",
         {"Račun 2024-001.pdf", "50%_popust.pdf", "scan.PDF", "500 popust.pdf"}},
        {&InvoiceFilter::file_name, "Račun", {"Račun 2024-001.pdf"}},
        // Wildcards of LIKE and of the full-text syntax, long and short.
        {&InvoiceFilter::file_name, "0%_p", {"50%_popust.pdf"}},
        {&InvoiceFilter::file_name, "%", {"50%_popust.pdf"}},
        {&InvoiceFilter::file_name, "_", {"50%_popust.pdf"}},
        {&InvoiceFilter::file_name, "0_", {}},
        {&InvoiceFilter::invoice_number, "A*B", {"50%_popust.pdf"}},
        {&InvoiceFilter::invoice_number, "*", {"50%_popust.pdf"}},
        {&InvoiceFilter::supplier_name, "\"Marks\"", {"50%_popust.pdf"}},
        {&InvoiceFilter::supplier_name, "'Co'", {"50%_popust.pdf"}},
        {&InvoiceFilter::supplier_name, "\" OR \"", {}},
        {&InvoiceFilter::supplier_name, "Marks AND", {}},
        // Too short for trigrams.
        {&InvoiceFilter::supplier_name, "ov", {"Račun 2024-001.pdf"}},
        {&InvoiceFilter::supplier_name, "a", {"Račun 2024-001.pdf", "50%_popust.pdf", "scan.PDF"}},
        {&InvoiceFilter::supplier_name, "Č", {"Račun 2024-001.pdf"}},
        {&InvoiceFilter::invoice_number, "x", {"scan.PDF"}},
        {&InvoiceFilter::supplier_vat_id,
         "SI1000000",
         {"Račun 2024-001.pdf", "50%_popust.pdf", "scan.PDF", "500 popust.pdf"}},
        {&InvoiceFilter::supplier_vat_id, "0003", {"scan.PDF"}},
        {&InvoiceFilter::supplier_name, "acme ltd", {"scan.PDF"}},
        {&InvoiceFilter::supplier_name, "ACME Ltdx", {}},
    };
    for (const auto& c : cases) {
        InvoiceFilter filter;
        filter.*c.field = c.text;
        EXPECT_EQ(files(filter), c.found) << c.text;
    }

    InvoiceFilter both;
    both.file_name = "pdf";
    both.supplier_name = "acme";
    EXPECT_EQ(files(both), std::set<std::string>{"scan.PDF"});
    InvoiceFilter other_status = both;
    other_status.statuses = std::vector{InvoiceStatus::confirmed};
    EXPECT_TRUE(files(other_status).empty());
}

TEST_F(InvoiceListTest, TheSearchIndexFollowsChangesAndRemovals) {
    add("first.pdf", "Old Supplier");
    add("second.pdf", "Other");
    db.write([](Connection& c) {
        auto invoice = *invoices::find(c, "i-1");
        invoice.supplier_name = "New Supplier";
        invoices::update(c, invoice);
        c.execute("DELETE FROM received_invoices WHERE aggregate_id = 'i-2'");
        // Fails when a removal named other texts than the index holds.
        c.execute("INSERT INTO received_invoice_search (received_invoice_search) "
                  "VALUES ('integrity-check')");
    });
    InvoiceFilter old_name, new_name, removed;
    old_name.supplier_name = "Old";
    new_name.supplier_name = "New Sup";
    removed.supplier_name = "Other";
    EXPECT_TRUE(files(old_name).empty());
    EXPECT_EQ(files(new_name), std::set<std::string>{"first.pdf"});
    EXPECT_TRUE(files(removed).empty());
}

TEST_F(InvoiceListTest, PagesOfASearchTooShortForTheIndexGoOnWhereTheLastStopped) {
    add("zq first.pdf", "Oldest");
    // More invoices than a short search looks through for one page, none of them matching.
    db.write([](Connection& c) {
        c.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 24998) "
                  "INSERT INTO received_invoices (aggregate_id, tenant_id, business_unit_id, "
                  "status, original_file_name, original_key, original_media_type, source, "
                  "created_at, updated_at) SELECT 'bulk-' || i, 't-1', 'u-1', 'CONFIRMED', "
                  "'bulk ' || i || '.pdf', 'key', 'application/pdf', '{}', 'c', 'u' FROM n");
    });
    add("zq last.pdf", "Newest");

    InvoiceFilter filter;
    filter.file_name = "zq";
    int pages = 0;
    EXPECT_EQ(paged(filter, 30, &pages), (std::vector<std::string>{"zq last.pdf", "zq first.pdf"}));
    EXPECT_GT(pages, 1);
    filter.ascending = true;
    EXPECT_EQ(paged(filter, 30), (std::vector<std::string>{"zq first.pdf", "zq last.pdf"}));

    // A page that fills ends at its last invoice, as any list page does.
    InvoiceFilter newest;
    newest.tenant_id = "t-1";
    newest.file_name = "zq";
    const auto full = page(newest, Page{1, std::nullopt});
    ASSERT_EQ(full.invoices.size(), 1u);
    EXPECT_FALSE(full.stopped_at.has_value());

    // An index search and an unfiltered list page by the same key.
    InvoiceFilter indexed;
    indexed.file_name = "bulk 2499";
    EXPECT_EQ(paged(indexed, 3).size(), 10u);
    EXPECT_EQ(paged(InvoiceFilter{}, 1000).size(), 25001u);
}

} // namespace
