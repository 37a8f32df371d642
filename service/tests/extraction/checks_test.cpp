// Check digits and the arithmetic rules that decide between candidates.
#include "checks.h"
#include "invoice.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using namespace extraction;

// Each valid id stands beside a copy with its last digit changed, and that copy must be rejected.
TEST(Checks, VatIdsByTheirNationalCheckDigits) {
    const struct {
        const char* id;
        bool valid;
    } cases[] = {
        {"SI50223054", true},    {"SI50223055", false},    {"SI05022305", false}, // leading zero
        {"HR33392005961", true}, {"HR33392005962", false}, {"DE136695976", true},
        {"DE136695977", false},  {"IT00743110157", true},  {"IT00743110158", false},
        {"ATU13585627", true},   {"ATU13585626", false},   {"FR40303265045", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vat_id_valid(c.id), c.valid) << c.id;
    // The fixed seed makes the generated ids repeatable; the corpus generator and the checker must
    // agree on every one.
    std::mt19937 rng(1);
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(vat_id_valid(corpus::si_vat_id(rng)));
}

TEST(Checks, IbansAndReferences) {
    EXPECT_TRUE(iban_valid("SI56191000000123438"));
    EXPECT_TRUE(iban_valid("DE89370400440532013000"));
    EXPECT_FALSE(iban_valid("DE89370400440532013001"));
    EXPECT_FALSE(iban_valid("SI5619100000012343")); // one digit short for Slovenia
    EXPECT_TRUE(payment_reference_valid("SI00 12-34-56"));
    EXPECT_FALSE(payment_reference_valid("SI00 anything-goes"));
    EXPECT_FALSE(payment_reference_valid("SI00 1-2-3-4")); // at most three parts
    std::mt19937 rng(2);
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(iban_valid(corpus::si_iban(rng)));
        const auto ref = corpus::si12_reference(rng);
        EXPECT_TRUE(payment_reference_valid(ref)) << ref;
        auto broken = ref;
        // The last digit is bumped by one, and 9 wraps to 0.
        broken.back() = broken.back() == '9' ? '0' : static_cast<char>(broken.back() + 1);
        // Changing the check digit breaks it unless the sum's check was 10 or 11 (both 0).
        if (broken.back() != '0')
            EXPECT_FALSE(payment_reference_valid(broken)) << broken;
    }
}

TEST(Checks, DatesRatesAndAmounts) {
    EXPECT_TRUE(date_exists(2024, 2, 29));
    EXPECT_FALSE(date_exists(2025, 2, 29));
    EXPECT_FALSE(date_exists(2026, 4, 31));
    // These rates count as standard, while 20 does not.
    for (const char* rate : {"22", "9.5", "5", "0"})
        EXPECT_TRUE(standard_vat_rate(*parse_decimal(rate))) << rate;
    EXPECT_FALSE(standard_vat_rate(*parse_decimal("20")));
    EXPECT_EQ(amount_text(vat_of(*parse_decimal("100.00"), *parse_decimal("9.5"))), "9.50");
    // Worked case: 10.05 at 22% is 2.211, which rounds to 2.21; a negative base gives the same
    // figure negated.
    EXPECT_EQ(amount_text(vat_of(*parse_decimal("10.05"), *parse_decimal("22"))), "2.21");
    EXPECT_EQ(amount_text(vat_of(*parse_decimal("-10.05"), *parse_decimal("22"))), "-2.21");
    // A difference of one cent still agrees, but two cents do not.
    EXPECT_TRUE(amounts_agree(*parse_decimal("1.00"), *parse_decimal("1.01")));
    EXPECT_FALSE(amounts_agree(*parse_decimal("1.00"), *parse_decimal("1.02")));
}

} // namespace
} // namespace korvel
