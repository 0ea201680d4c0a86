#include "integration/TupletPieces.h"

#include <algorithm>
#include <random>
#include <vector>

namespace stavix::test {

namespace {

// Times at division 480: a whole note is 1920, so every triplet value (down to
// the triplet 64th, 20) and every quintuplet value (down to 24) is whole.
constexpr int WHOLE = 1920;

struct Event {
    std::uint32_t start;
    std::uint32_t length;
    int key;  // 0: a rest
};

class Generator {
public:
    explicit Generator(std::uint32_t seed) : random_(seed) {}

    SmfBuilder piece() {
        static constexpr int NUMERATORS[] = {4, 3, 2, 6};
        const int numerator = NUMERATORS[pick(4)];
        const int bars = 2 + pick(3);
        const int tracks = 1 + pick(2);
        const std::uint32_t bar = static_cast<std::uint32_t>(numerator * WHOLE / 4);
        SmfBuilder smf(480);
        smf.track().name("Tuplets").timeSignature(0, numerator, 2);
        for (int t = 0; t < tracks; ++t) {
            events_.clear();
            low_ = t == 0 ? 60 : 45;
            for (int b = 0; b < bars; ++b) {
                const std::uint32_t at = static_cast<std::uint32_t>(b) * bar;
                // A measure of quarters: spans of one to four quarters, each
                // filled plainly or as a tuplet.
                std::uint32_t q = 0;
                while (q < static_cast<std::uint32_t>(numerator)) {
                    std::uint32_t quarters = 1;
                    const int r = pick(10);
                    if (r < 2 && q + 2 <= static_cast<std::uint32_t>(numerator) && q % 2 == 0) quarters = 2;
                    if (r == 2 && q + 4 <= static_cast<std::uint32_t>(numerator) && q % 4 == 0) quarters = 4;
                    fillSpan(at + q * (WHOLE / 4), quarters * (WHOLE / 4), 0);
                    q += quarters;
                }
                // Now and then the measure's last note is held over the bar
                // line, through the first event of the next measure.
                if (b + 1 < bars && pick(3) == 0) holdOver_ = true;
            }
            // A track of rests only would be no track: its first rest sounds.
            if (std::none_of(events_.begin(), events_.end(), [](const Event& e) { return e.key > 0; }))
                events_.front().key = low_ + 7;
            TrackBuilder& track = smf.track().name(t == 0 ? "Upper" : "Lower");
            for (const Event& e : events_)
                if (e.key > 0) track.note(e.start, e.key, e.length);
            track.end(static_cast<std::uint32_t>(bars) * bar);
        }
        return smf;
    }

private:
    std::mt19937 random_;
    std::vector<Event> events_;
    int low_ = 60;
    bool holdOver_ = false;

    int pick(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }

    // Puts one event (a note, a chord or a rest) of `length` at `start`.
    void put(std::uint32_t start, std::uint32_t length, bool rest) {
        if (holdOver_) {
            holdOver_ = false;
            // The last note sounds on through this event instead.
            for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
                if (it->start + it->length != start) break;
                if (it->key > 0) it->length += length;
            }
            if (!events_.empty() && events_.back().key > 0 && events_.back().start + events_.back().length > start)
                return;
        }
        if (rest) {
            events_.push_back(Event{start, length, 0});
            return;
        }
        const int key = low_ + pick(19);
        events_.push_back(Event{start, length, key});
        if (pick(5) == 0) events_.push_back(Event{start, length, key + 3 + pick(5)});
        if (pick(12) == 0) events_.push_back(Event{start, length, key - 5 - pick(4)});
    }

    // A span on the plain grid: one event, two halves, or a tuplet of 3 or 5.
    void fillSpan(std::uint32_t start, std::uint32_t length, int depth) {
        const int r = pick(10);
        if (length >= 60 && r < 4) {
            fillTuplet(start, length, r < 3 ? 3 : 5);
        } else if (length >= 240 && depth < 3 && r < 7) {
            fillSpan(start, length / 2, depth + 1);
            fillSpan(start + length / 2, length / 2, depth + 1);
        } else {
            put(start, length, pick(4) == 0);
        }
    }

    // A tuplet of `count` units in a plain span: notes and rests of one or two
    // units, and now and then the whole span silent but for a note.
    void fillTuplet(std::uint32_t start, std::uint32_t length, int count) {
        const std::uint32_t unit = length / static_cast<std::uint32_t>(count);
        if (unit < 20 || unit * static_cast<std::uint32_t>(count) != length) {
            put(start, length, false);
            return;
        }
        int at = 0;
        while (at < count) {
            const int units = at + 2 <= count && pick(4) == 0 ? 2 : 1;
            put(start + static_cast<std::uint32_t>(at) * unit, static_cast<std::uint32_t>(units) * unit,
                pick(4) == 0);
            at += units;
        }
    }
};

}  // namespace

SmfBuilder tupletPiece(std::uint32_t seed) {
    return Generator(seed).piece();
}

}  // namespace stavix::test
