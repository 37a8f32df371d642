/*
 * Tests the invoice lifecycle. The pure tests cover which status moves lifecycle::allows accepts
 * and how the text names of statuses and roles read back. The store tests run moves against an
 * in-memory database inside Database::write transactions. Each fixture starts from one invoice
 * made by lifecycle::create, which leaves status created and one event. The tests check that a
 * refused or failed move leaves the status and the event list unchanged, that a committed move
 * records an event at the invoice's version, and how review and export locks are granted.
 */
#include "service/invoices/lifecycle.h"
#include "store/business_unit_store.h"
#include "store/database.h"
#include "store/received_invoice_store.h"
#include "store/role.h"
#include "store/tenant_store.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using korvel::ApiError;
using korvel::store::Connection;
using korvel::store::Database;
using korvel::store::InvoiceStatus;
using korvel::store::kInvoiceStatusText;
using korvel::store::kRoleText;
using korvel::store::ReceivedInvoice;
using korvel::store::Role;
namespace lifecycle = korvel::service::lifecycle;
namespace invoices = korvel::store::received_invoice_store;
using S = InvoiceStatus;

TEST(LifecycleTest, AllowsTheMovesOfTheRoadOnly) {
    // Each tuple holds a from status, a to status and whether the move is allowed. The second half
    // lists moves that must be refused.
    const std::vector<std::tuple<S, S, bool>> cases = {
        {S::created, S::extraction_in_progress, true},
        {S::extraction_in_progress, S::extraction_failed, true},
        {S::extraction_failed, S::extraction_in_progress, true},
        {S::in_review, S::confirmed, true},
        {S::confirmed, S::in_export, true},
        {S::in_export, S::confirmed, true}, // an idle export lock goes back
        {S::exported, S::in_export, true},
        {S::rejected, S::waiting_review, true},
        {S::waiting_review, S::merged, true},
        // Refused: skipping review, undoing an export, touching what was merged.
        {S::waiting_review, S::confirmed, false},
        {S::confirmed, S::rejected, false},
        {S::exported, S::export_error, false},
        {S::in_export, S::waiting_review, false},
        {S::confirmed, S::merged, false},
        {S::merged, S::waiting_review, false},
        {S::merged, S::in_export, false},
        {S::created, S::waiting_review, false},
        {S::rejected, S::confirmed, false},
    };
    // Structured bindings unpack each case. The failure message prints the two statuses by their
    // stored text.
    for (const auto& [from, to, allowed] : cases) {
        EXPECT_EQ(lifecycle::allows(from, to), allowed)
            << kInvoiceStatusText.text(from) << " -> " << kInvoiceStatusText.text(to);
    }
    // sources_of lists the statuses that may move into a given one, and the comparison checks
    // their order too.
    EXPECT_EQ(lifecycle::sources_of(S::in_export),
              (std::vector<S>{S::confirmed, S::exported, S::export_error}));
}

TEST(LifecycleTest, NamesReadBackAsTheValuesTheyName) {
    // Walks the enum as integers, so it relies on every value from created to merged being
    // consecutive. Each name must parse back to the value that produced it.
    for (int i = static_cast<int>(S::created); i <= static_cast<int>(S::merged); ++i) {
        const auto status = static_cast<S>(i);
        EXPECT_EQ(kInvoiceStatusText.parse(kInvoiceStatusText.text(status)), status);
    }
    for (int i = static_cast<int>(Role::bu_read_only_user); i <= static_cast<int>(Role::admin);
         ++i) {
        const auto role = static_cast<Role>(i);
        EXPECT_EQ(kRoleText.parse(kRoleText.text(role)), role);
    }
    // parse is case-sensitive and returns nullopt for an unknown name. The stored call below
    // instead throws std::runtime_error on an unknown name.
    EXPECT_EQ(kInvoiceStatusText.parse("confirmed"), std::nullopt); // names are exact
    EXPECT_EQ(kRoleText.parse("SUPERUSER"), std::nullopt);
    EXPECT_THROW(kInvoiceStatusText.stored("DONE"), std::runtime_error);
    // Roles compare by their enum values, so permission checks can use ordering.
    EXPECT_LT(Role::bu_user, Role::bu_admin);
    EXPECT_LT(Role::tenant_admin, Role::admin);
}

// An invoice of its own tenant and unit in a fresh database.
class LifecycleStoreTest : public ::testing::Test {
protected:
    // The invoice goes in through lifecycle::create rather than invoices::insert, so every test
    // starts at status created with one event. RefusesAnIllegalMove and AMoveAndItsEvent both
    // count on that single event.
    void SetUp() override {
        db_.write([&](Connection& c) {
            korvel::store::Tenant tenant;
            tenant.aggregate_id = "tenant";
            tenant.name = "Tenant";
            tenant.integration_type = "ESLOG";
            tenant.notification_configuration = nlohmann::json::object();
            tenant.created_at = tenant.updated_at = "2026-01-01T00:00:00Z";
            korvel::store::tenant_store::insert(c, tenant);
            korvel::store::BusinessUnit unit;
            unit.aggregate_id = "unit";
            unit.tenant_id = "tenant";
            unit.name = "Unit";
            unit.ident = "U";
            unit.integration_type = "ESLOG";
            unit.created_at = unit.updated_at = "2026-01-01T00:00:00Z";
            korvel::store::business_unit_store::insert(c, unit);
            ReceivedInvoice invoice;
            invoice.aggregate_id = "invoice";
            invoice.tenant_id = "tenant";
            invoice.business_unit_id = "unit";
            invoice.original_file_name = "a.pdf";
            invoice.original_key = "key";
            invoice.original_media_type = "application/pdf";
            invoice.source = nlohmann::json::object();
            invoice.created_at = invoice.updated_at = "2026-01-01T00:00:00Z";
            lifecycle::create(c, invoice, "system", nlohmann::json::object());
        });
    }

    // Reads the invoice again in its own read transaction, so it shows only what a write has
    // committed.
    ReceivedInvoice invoice() {
        return db_.read([](Connection& c) { return *invoices::find(c, "invoice"); });
    }
    std::size_t event_count() {
        // 100 is only a cap on how many events are read, well above the few that these tests
        // record.
        return db_.read([](Connection& c) { return invoices::events(c, "invoice", 100).size(); });
    }

    Database db_{":memory:"};
};

TEST_F(LifecycleStoreTest, RefusesAnIllegalMoveAndWritesNothing) {
    try {
        // The ApiError that move throws leaves db_.write and is caught below; FAIL is reached only
        // if nothing was thrown.
        db_.write([](Connection& c) {
            auto found = *invoices::find(c, "invoice");
            lifecycle::move(c, found, S::confirmed, "someone");
        });
        FAIL() << "CREATED -> CONFIRMED was allowed";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status, 409);
        EXPECT_EQ(error.code, "INVALID_STATUS");
        EXPECT_EQ(error.details.at("status"), "CREATED");
    }
    // Still created, with just the creation event: the refused move wrote neither a status nor an
    // event.
    EXPECT_EQ(invoice().status, S::created);
    EXPECT_EQ(event_count(), 1U);
}

TEST_F(LifecycleStoreTest, AMoveAndItsEventCommitOrFailTogether) {
    // The exception thrown after a successful move leaves db_.write, so the transaction is rolled
    // back and both the status change and its event vanish.
    EXPECT_THROW(db_.write([](Connection& c) {
        auto found = *invoices::find(c, "invoice");
        lifecycle::move(c, found, S::extraction_in_progress, "system");
        throw std::runtime_error("the work after the move failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(invoice().status, S::created);
    EXPECT_EQ(event_count(), 1U);

    // The same move without the throw commits. Its event is then the newest, and its version
    // equals the invoice's version.
    db_.write([](Connection& c) {
        auto found = *invoices::find(c, "invoice");
        lifecycle::move(c, found, S::extraction_in_progress, "system");
    });
    EXPECT_EQ(invoice().status, S::extraction_in_progress);
    const auto latest =
        db_.read([](Connection& c) { return invoices::events(c, "invoice", 1).front(); });
    EXPECT_EQ(latest.name, "ReceivedInvoiceExtractionStarted");
    EXPECT_EQ(latest.event_json.at("status"), "EXTRACTION_IN_PROGRESS");
    EXPECT_EQ(latest.version, invoice().version);
}

TEST_F(LifecycleStoreTest, ALockTakenByAnotherIsNotTaken) {
    // Three moves in one transaction bring the invoice through extraction to waiting_review, where
    // a review lock can be taken.
    db_.write([](Connection& c) {
        auto found = *invoices::find(c, "invoice");
        lifecycle::move(c, found, S::extraction_in_progress, "system");
        lifecycle::move(c, found, S::extraction_finished, "system");
        lifecycle::move(c, found, S::waiting_review, "system");
    });
    // take_review_lock is used as a truth value and dereferenced. When it is granted, its result
    // carries the invoice moved to in_review with the caller as lock_holder.
    const auto first = db_.write(
        [&](Connection& c) { return lifecycle::take_review_lock(c, invoice(), "ana", "ana"); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, S::in_review);
    EXPECT_EQ(first->lock_holder, "ana");
    const auto events_after_first = event_count();
    // Its holder renews it without a new event; another reviewer does not get it.
    EXPECT_TRUE(db_.write(
        [&](Connection& c) { return lifecycle::take_review_lock(c, invoice(), "ana", "ana"); }));
    EXPECT_EQ(event_count(), events_after_first);
    EXPECT_FALSE(db_.write(
        [&](Connection& c) { return lifecycle::take_review_lock(c, invoice(), "bo", "bo"); }));
    // Review locks are not export locks.
    EXPECT_FALSE(db_.write(
        [&](Connection& c) { return lifecycle::take_export_lock(c, "invoice", "bo", "bo"); }));
}

} // namespace
