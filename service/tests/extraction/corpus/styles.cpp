/*
 * Two fixed layout tables for the synthetic corpus. styles() holds the main layouts, and
 * held_out_styles() holds a further set kept apart. Each returns a reference to a function-local
 * static that is built once, on first call, and kept for the program's life, so the Style pointers
 * stored in samples stay valid. Entries are filled by position, and sample_of picks index modulo
 * the table size. Inserting, removing or reordering entries therefore changes which layout every
 * sample index gets.
 */
#include "layouts.h"

namespace korvel::corpus {

const std::vector<Style>& styles() {
    using H = Header;
    using M = Meta;
    // Eighteen entries, each giving fourteen members in order. Members after these keep their
    // defaults. Initialisation of a function-local static runs once, even with concurrent first
    // calls.
    static const std::vector<Style> all{
        {"sl-letterhead", Language::Sl, true, 0, H::Letterhead, M::Columns, false, true, false,
         "DejaVu Sans", true, false, 0, false},
        {"sl-two-columns-serif", Language::Sl, true, 1, H::TwoColumns, M::Inline, true, false,
         false, "DejaVu Serif", false, false, 1, false},
        {"en-boxes-above", Language::En, false, 5, H::SupplierRight, M::Above, true, true, false,
         "DejaVu Sans", true, false, 0, false},
        {"en-mono", Language::En, false, 3, H::Letterhead, M::Columns, false, false, false,
         "DejaVu Sans Mono", false, false, 1, false},
        {"sl-condensed-above", Language::Sl, true, 4, H::TwoColumns, M::Above, false, true, true,
         "DejaVu Sans Condensed", true, false, 1, false},
        {"en-eu-numbers", Language::En, true, 0, H::TwoColumns, M::Inline, true, true, false,
         "DejaVu Serif", false, false, 0, false},
        {"sl-iso-dates", Language::Sl, true, 2, H::SupplierRight, M::Columns, true, false, false,
         "DejaVu Sans", false, true, 0, false},
        {"en-long-dates", Language::En, false, 4, H::Letterhead, M::Above, false, true, true,
         "DejaVu Serif", true, false, 1, false},
        {"sl-slash-dates", Language::Sl, true, 3, H::Letterhead, M::Inline, false, true, true,
         "DejaVu Sans", false, false, 1, false},
        {"en-mono-right", Language::En, false, 2, H::SupplierRight, M::Columns, false, false, false,
         "DejaVu Sans Mono", true, false, 0, false},
        {"sl-multipage", Language::Sl, true, 0, H::TwoColumns, M::Columns, true, true, false,
         "DejaVu Sans", true, false, 0, true},
        {"en-multipage", Language::En, false, 0, H::Letterhead, M::Inline, true, true, false,
         "DejaVu Serif", false, false, 1, true},
        {"de-letterhead", Language::De, true, 4, H::Letterhead, M::Columns, true, true, false,
         "DejaVu Sans", true, false, 0, false},
        {"hr-two-columns", Language::Hr, true, 4, H::TwoColumns, M::Inline, false, true, false,
         "DejaVu Serif", false, false, 1, false},
        {"it-boxes-above", Language::It, true, 3, H::SupplierRight, M::Above, true, false, false,
         "DejaVu Sans", true, false, 0, false},
        {"de-inline-serif", Language::De, true, 0, H::TwoColumns, M::Inline, false, false, true,
         "DejaVu Serif", false, false, 1, false},
        {"hr-boxes", Language::Hr, true, 1, H::SupplierRight, M::Columns, true, true, false,
         "DejaVu Sans Condensed", true, false, 0, false},
        {"it-long-dates", Language::It, true, 4, H::Letterhead, M::Columns, false, true, true,
         "DejaVu Serif", false, false, 1, false},
    };
    return all;
}

const std::vector<Style>& held_out_styles() {
    using H = Header;
    using M = Meta;
    using S = Style::Sign;
    // Six entries. Each also fills the members after the first fourteen: a flag, a prefix string
    // and a Style::Sign value. The two Table entries set one member more.
    static const std::vector<Style> all{
        {"held-en-brand-footer", Language::En, false, 0, H::Letterhead, M::Above, false, true,
         false, "DejaVu Sans", true, false, 1, false, true, "# ", S::Before},
        {"held-sl-brand-after", Language::Sl, true, 1, H::SupplierRight, M::Columns, true, true,
         true, "DejaVu Serif", true, false, 0, false, true, "", S::After},
        {"held-de-prefix-two-columns", Language::De, true, 0, H::TwoColumns, M::Above, true, false,
         false, "DejaVu Sans Condensed", true, false, 1, false, false, "Nr. ", S::After},
        {"held-it-prefix-before", Language::It, true, 3, H::Letterhead, M::Inline, false, true,
         false, "DejaVu Sans", false, false, 0, false, false, "No. ", S::Before},
        {"held-hr-table-discount", Language::Hr, true, 0, H::SupplierRight, M::Table, true, true,
         false, "DejaVu Sans", true, false, 0, false, false, "", S::None, true},
        {"held-en-table-discount", Language::En, false, 5, H::TwoColumns, M::Table, false, false,
         false, "DejaVu Serif", false, false, 0, false, false, "No. ", S::After, true},
    };
    return all;
}

} // namespace korvel::corpus
