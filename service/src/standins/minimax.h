/*
 * Implements the service's Minimax interface on top of the database, so the service can be run and
 * tested without the real system. Reads and single-supplier adds go through the stored Database,
 * while the static adders work on a Connection the caller supplies, so that seeding can share one
 * transaction.
 */
#pragma once

#include "service/outside_systems.h"
#include "store/database.h"

namespace korvel::standins {

// Minimax's accounts, organisations and supplier lists, kept in the database.
class Minimax : public service::Minimax {
public:
    // Holds only a reference to `db`, so the database must outlive this object.
    explicit Minimax(store::Database& db) : db_(db) {}

    bool credentials_valid(const std::string& username, const std::string& secret) const override;
    std::vector<service::MinimaxOrganisation> organisations(
        const std::string& username) const override;
    std::optional<service::MinimaxOrganisation> organisation(
        std::int64_t organization_id) const override;
    std::vector<service::MinimaxSupplier> suppliers(std::int64_t organization_id) const override;
    service::MinimaxSupplier add_supplier(std::int64_t organization_id,
                                          const service::MinimaxSupplier& supplier) override;

    // These static adders have no database of their own and are meant for seeding accounts,
    // organisations and suppliers inside a caller's transaction.
    static void add_account(store::Connection& c, const std::string& username,
                            const std::string& password_hash);
    static void add_organisation(store::Connection& c,
                                 const service::MinimaxOrganisation& organisation);
    // Shares its name with the override above and differs by its leading Connection; the override
    // forwards to this one.
    static service::MinimaxSupplier add_supplier(store::Connection& c,
                                                 std::int64_t organization_id,
                                                 const service::MinimaxSupplier& supplier);

private:
    store::Database& db_;
};

} // namespace korvel::standins
