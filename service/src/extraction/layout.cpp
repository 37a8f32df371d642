/*
 * Turns a page's OCR words into lines and phrases. Words sorted by vertical middle drop into bands
 * by nearness of middles, bands standing side by side are joined, each band is sorted left to
 * right and cut into phrases at wide gaps, and the lines are sorted top to bottom. Thresholds use
 * integer arithmetic, so they round down.
 */
#include "layout.h"

#include "parse.h"

#include <algorithm>

namespace korvel::extraction {

namespace {

// top and bottom come from the word that opened the band and do not move as words join; words
// point into the Page, which must outlive the band.
struct Band {
    int top, bottom;
    std::vector<const Word*> words;
};

// Takes a copy because nth_element reorders; an even count answers the upper middle value. Needs
// at least one element, and every band holds one.
int median(std::vector<int> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

int middle_of(const Band& band) {
    std::vector<int> mids;
    for (const auto* w : band.words)
        mids.push_back(w->middle());
    return median(mids);
}

int height_of(const Band& band) {
    std::vector<int> heights;
    for (const auto* w : band.words)
        heights.push_back(w->height);
    return median(heights);
}

// Edges that only touch do not count as overlapping.
bool overlap_across(const Band& a, const Band& b) {
    for (const auto* u : a.words)
        for (const auto* v : b.words)
            if (u->x < v->x + v->width && v->x < u->x + u->width)
                return true;
    return false;
}

// Columns side by side need not keep the same rows: a value in the right-hand column may stand
// a little lower than the line to its left, and a tall accent or descender then takes part of
// it into that line. Lines whose middles lie within half a word's height of each other and whose
// words nowhere stand above one another are one row.
void join_side_by_side(std::vector<Band>& bands) {
    std::sort(bands.begin(), bands.end(),
              [](const Band& a, const Band& b) { return middle_of(a) < middle_of(b); });
    // After a merge i stays put, so the grown band is tried against the next one too, with its
    // middle recomputed from all its words.
    for (size_t i = 0; i + 1 < bands.size();) {
        Band& a = bands[i];
        Band& b = bands[i + 1];
        // Example: median heights 40 and 36 give close = 20, so middles 500 and 515 are near
        // enough.
        const int close = std::max(height_of(a), height_of(b)) / 2;
        if (middle_of(b) - middle_of(a) <= close && !overlap_across(a, b)) {
            a.words.insert(a.words.end(), b.words.begin(), b.words.end());
            bands.erase(bands.begin() + static_cast<long>(i) + 1);
        } else {
            ++i;
        }
    }
}

Phrase make_phrase(const std::vector<const Word*>& words, int page) {
    Phrase p;
    float confidence = 1;
    for (const auto* w : words) {
        if (!p.text.empty())
            p.text += ' ';
        p.text += w->text;
        p.box = unite(p.box, Box{w->x, w->y, w->width, w->height, page});
        confidence = std::min(confidence, w->confidence);
        p.words.push_back(*w);
    }
    p.folded = fold(p.text);
    p.confidence = confidence;
    return p;
}

} // namespace

PageLines build_lines(const Page& page, int index) {
    std::vector<const Word*> words;
    for (const auto& w : page.words)
        if (!w.text.empty() && w.height > 0)
            words.push_back(&w);
    std::sort(words.begin(), words.end(),
              [](const Word* a, const Word* b) { return a->middle() < b->middle(); });

    // A word joins the line whose vertical middle band it overlaps.
    std::vector<Band> bands;
    for (const auto* w : words) {
        const int mid = w->middle();
        Band* home = nullptr;
        // Only the four most recently opened bands are searched, newest first.
        for (auto it = bands.rbegin(); it != bands.rend() && it - bands.rbegin() < 4; ++it) {
            const int band_mid = (it->top + it->bottom) / 2;
            const int half = std::max(it->bottom - it->top, w->height) / 2;
            // Example: a band 100..140 and a word 36 high give half 20 and a tolerance of 12, so a
            // word middle of 131 joins and 133 opens a new band.
            if (std::abs(mid - band_mid) <= half * 6 / 10) {
                home = &*it;
                break;
            }
        }
        if (!home) {
            bands.push_back(Band{mid - w->height / 2, mid + w->height / 2, {}});
            home = &bands.back();
        }
        home->words.push_back(w);
    }
    join_side_by_side(bands);

    PageLines out{index, page.width, page.height, {}, page.skew_degrees, page.quarter_turns};
    for (auto& band : bands) {
        std::sort(band.words.begin(), band.words.end(),
                  [](const Word* a, const Word* b) { return a->x < b->x; });
        Line line;
        std::vector<const Word*> current;
        for (const auto* w : band.words) {
            if (!current.empty()) {
                const Word* prev = current.back();
                const int gap = w->x - (prev->x + prev->width);
                const int tall = std::max(prev->height, w->height);
                // Example: neighbours 30 and 34 high allow a gap of up to 37 pixels and 38 starts
                // a new phrase; overlapping words give a negative gap and stay together.
                if (gap > tall * 11 / 10) {
                    line.phrases.push_back(make_phrase(current, index));
                    current.clear();
                }
            }
            current.push_back(w);
        }
        if (!current.empty())
            line.phrases.push_back(make_phrase(current, index));
        for (const auto& p : line.phrases)
            line.box = unite(line.box, p.box);
        out.lines.push_back(std::move(line));
    }
    // Every line holds at least one phrase of at least one word, so front() exists; a line sorts
    // by its leftmost word's middle.
    std::sort(out.lines.begin(), out.lines.end(), [](const Line& a, const Line& b) {
        return a.phrases.front().words.front().middle() < b.phrases.front().words.front().middle();
    });
    return out;
}

} // namespace korvel::extraction
