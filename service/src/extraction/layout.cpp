#include "layout.h"

#include "parse.h"

#include <algorithm>

namespace korvel::extraction {

namespace {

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
    struct Band {
        int top, bottom;
        std::vector<const Word*> words;
    };
    std::vector<Band> bands;
    for (const auto* w : words) {
        const int mid = w->middle();
        Band* home = nullptr;
        for (auto it = bands.rbegin(); it != bands.rend() && it - bands.rbegin() < 4; ++it) {
            const int band_mid = (it->top + it->bottom) / 2;
            const int half = std::max(it->bottom - it->top, w->height) / 2;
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
    // A word taller than its line (an accent, a descender) may have joined a line beside it;
    // once every line is there, each word goes to the line whose words' middles are nearest.
    std::vector<int> middles;
    for (auto& band : bands) {
        std::vector<int> mids;
        for (const auto* w : band.words)
            mids.push_back(w->middle());
        std::nth_element(mids.begin(), mids.begin() + mids.size() / 2, mids.end());
        middles.push_back(mids[mids.size() / 2]);
    }
    for (size_t b = 0; b < bands.size(); ++b) {
        auto& own = bands[b].words;
        for (auto it = own.begin(); it != own.end();) {
            const int mid = (*it)->middle();
            size_t nearest = b;
            for (size_t o = b >= 4 ? b - 4 : 0; o < bands.size() && o <= b + 4; ++o)
                if (std::abs(middles[o] - mid) < std::abs(middles[nearest] - mid))
                    nearest = o;
            const int half =
                std::max(bands[nearest].bottom - bands[nearest].top, (*it)->height) / 2;
            if (nearest != b && std::abs(middles[nearest] - mid) <= half * 6 / 10) {
                bands[nearest].words.push_back(*it);
                it = own.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::erase_if(bands, [](const Band& band) { return band.words.empty(); });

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
    std::sort(out.lines.begin(), out.lines.end(), [](const Line& a, const Line& b) {
        return a.phrases.front().words.front().middle() < b.phrases.front().words.front().middle();
    });
    return out;
}

} // namespace korvel::extraction
