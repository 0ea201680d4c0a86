#include "track/HandSplit.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <cctype>
#include <string>
#include <string_view>

#include "base/Format.h"
#include "track/NoteTrack.h"
#include "track/StaffClef.h"

namespace stavix {

namespace {

constexpr std::int32_t STATES = HandSplit::HIGHEST_SPLIT - HandSplit::LOWEST_SPLIT + 1;
constexpr std::int32_t MIDDLE_C = 60;

// Costs in tenths. A hand reaching beyond its usual range, by the semitone:
// the right hand below A3, the left above E4, and either across middle C a little.
std::int64_t rightCost(std::int32_t key) { return 10 * std::max(0, 57 - key) + std::max(0, MIDDLE_C - key); }
std::int64_t leftCost(std::int32_t key) { return 10 * std::max(0, key - 64) + std::max(0, key - MIDDLE_C); }
// A chord of one hand spanning more than a tenth, by the semitone.
std::int64_t spanCost(std::int32_t low, std::int32_t high) { return 20 * std::max(0, high - low - 16); }
// A note within a few semitones of the split point, by the semitone nearer.
constexpr std::int32_t NEAR = 6;
constexpr std::int64_t NEAR_COST = 5;
// Moving the split point, by the semitone; and where the piece starts it.
constexpr std::int64_t MOVE_COST = 5;
constexpr std::int64_t START_COST = 1;

// The cost of each split point for one chord, its keys sorted.
void chordCosts(const std::vector<std::int32_t>& keys, std::array<std::int64_t, STATES>& costs) {
    const auto n = keys.size();
    // The keys below split point s are keys[0, cut).
    std::size_t cut = 0;
    std::vector<std::int64_t> leftSums(n + 1, 0);
    std::vector<std::int64_t> rightSums(n + 1, 0);  // rightSums[i]: the cost of keys[i, n) in the right hand
    for (std::size_t i = 0; i < n; ++i) leftSums[i + 1] = leftSums[i] + leftCost(keys[i]);
    for (std::size_t i = n; i-- > 0;) rightSums[i] = rightSums[i + 1] + rightCost(keys[i]);
    for (std::int32_t s = 0; s < STATES; ++s) {
        const std::int32_t split = HandSplit::LOWEST_SPLIT + s;
        while (cut < n && keys[cut] < split) ++cut;
        std::int64_t cost = leftSums[cut] + rightSums[cut];
        // The split point keeps clear of the notes: it lies in the gap between the hands, not in a line.
        for (const std::int32_t key : keys) cost += NEAR_COST * std::max(0, NEAR - std::abs(key - split));
        if (cut > 0) cost += spanCost(keys[0], keys[cut - 1]);
        if (cut < n) cost += spanCost(keys[cut], keys[n - 1]);
        costs[static_cast<std::size_t>(s)] = cost;
    }
}

enum class Hand { NONE, RIGHT, LEFT };

// Where `word` first stands in `text` as a word of its own (no letter or
// digit beside it), or npos.
std::size_t wordAt(const std::string& text, std::string_view word) {
    const auto alnum = [&](std::size_t i) { return std::isalnum(static_cast<unsigned char>(text[i])) != 0; };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t after = at + word.size();
        if ((at == 0 || !alnum(at - 1)) && (after >= text.size() || !alnum(after))) return at;
    }
    return std::string::npos;
}

// The hand a track's name gives it: a word such as "right", "RH" or "rechts".
Hand handNamed(const std::string& name) {
    const std::string lower = lowerCase(name);
    static constexpr std::array<const char*, 5> right = {"right", "r.h", "rechts", "droite", "destra"};
    static constexpr std::array<const char*, 5> left = {"left", "l.h", "links", "gauche", "sinistra"};
    for (const char* word : right)
        if (lower.find(word) != std::string::npos) return Hand::RIGHT;
    for (const char* word : left)
        if (lower.find(word) != std::string::npos) return Hand::LEFT;
    // "RH" and "LH" as words of their own, the first of them.
    const std::size_t rh = wordAt(lower, "rh");
    const std::size_t lh = wordAt(lower, "lh");
    if (rh == std::string::npos && lh == std::string::npos) return Hand::NONE;
    return rh < lh ? Hand::RIGHT : Hand::LEFT;
}

// A hand's track name without the word for the hand ("Piano right" is the
// piano's); a name of the hand alone ("RH:") names a piano.
std::string withoutHandWord(const std::string& name) {
    const std::string lower = lowerCase(name);
    std::string rest = name;
    for (const char* word : {"right hand", "right", "r.h.", "r.h", "rechts", "droite", "destra"}) {
        const std::size_t at = lower.find(word);
        if (at == std::string::npos) continue;
        rest = name.substr(0, at) + name.substr(at + std::string(word).size());
        break;
    }
    if (rest == name) {
        // "RH" as a word of its own.
        const std::size_t at = wordAt(lower, "rh");
        if (at != std::string::npos) rest = name.substr(0, at) + name.substr(at + 2);
    }
    const auto keep = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || (c & 0x80) != 0; };
    const auto first = std::find_if(rest.begin(), rest.end(), keep);
    const auto last = std::find_if(rest.rbegin(), rest.rend(), keep).base();
    if (first >= last) return "Piano";
    return std::string(first, last);
}

// A track named as one hand or one part of a keyboard's music keeps its staff.
bool namedAsOneHand(const std::string& name) {
    if (handNamed(name) != Hand::NONE) return true;
    const std::string lower = lowerCase(name);
    static constexpr std::array<const char*, 5> parts = {"hand", "upper", "lower", "treble", "bass"};
    return std::any_of(parts.begin(), parts.end(), [&](const char* part) { return lower.find(part) != std::string::npos; });
}

}  // namespace

std::vector<bool> HandSplit::leftHand(std::span<const NoteEvent> notes) {
    std::vector<bool> left(notes.size(), false);
    if (notes.empty()) return left;
    // The chords: runs of notes that start together.
    const std::vector<std::size_t> chordStart = chordStarts(notes);
    const std::size_t chords = chordStart.size() - 1;

    // The cheapest path of split points through the chords: total[s] is the
    // cost of the best path that ends at split point s, and from[c][s] the
    // split point before it.
    std::vector<std::array<std::uint8_t, STATES>> from(chords);
    std::array<std::int64_t, STATES> total{};
    std::array<std::int64_t, STATES> reach{};
    std::array<std::uint8_t, STATES> reachFrom{};
    std::array<std::int64_t, STATES> costs{};
    std::vector<std::int32_t> keys;
    for (std::size_t c = 0; c < chords; ++c) {
        keys.clear();
        for (std::size_t i = chordStart[c]; i < chordStart[c + 1]; ++i) keys.push_back(notes[i].keyNumber);
        std::sort(keys.begin(), keys.end());
        chordCosts(keys, costs);
        if (c == 0) {
            for (std::int32_t s = 0; s < STATES; ++s) {
                const auto u = static_cast<std::size_t>(s);
                total[u] = costs[u] + START_COST * std::abs(LOWEST_SPLIT + s - MIDDLE_C);
                from[c][u] = static_cast<std::uint8_t>(s);
            }
            continue;
        }
        // The cheapest way to reach each split point from the last chord's:
        // two sweeps, since moving costs the same by every semitone; staying wins ties.
        for (std::int32_t s = 0; s < STATES; ++s) {
            const auto u = static_cast<std::size_t>(s);
            reach[u] = total[u];
            reachFrom[u] = static_cast<std::uint8_t>(s);
            if (s > 0 && reach[u - 1] + MOVE_COST < reach[u]) {
                reach[u] = reach[u - 1] + MOVE_COST;
                reachFrom[u] = reachFrom[u - 1];
            }
        }
        for (std::int32_t s = STATES - 2; s >= 0; --s) {
            const auto u = static_cast<std::size_t>(s);
            if (reach[u + 1] + MOVE_COST < reach[u]) {
                reach[u] = reach[u + 1] + MOVE_COST;
                reachFrom[u] = reachFrom[u + 1];
            }
        }
        for (std::size_t u = 0; u < static_cast<std::size_t>(STATES); ++u) {
            total[u] = reach[u] + costs[u];
            from[c][u] = reachFrom[u];
        }
    }
    std::size_t state = static_cast<std::size_t>(std::min_element(total.begin(), total.end()) - total.begin());
    for (std::size_t c = chords; c-- > 0;) {
        const std::int32_t split = LOWEST_SPLIT + static_cast<std::int32_t>(state);
        for (std::size_t i = chordStart[c]; i < chordStart[c + 1]; ++i) left[i] = notes[i].keyNumber < split;
        state = from[c][state];
    }
    return left;
}

bool HandSplit::wanted(const NoteTrack& track) { return hands(track).has_value(); }

std::optional<HandSplit::Hands> HandSplit::hands(const NoteTrack& track) {
    const std::vector<NoteEvent>& notes = track.notes();
    if (track.shareMark != 0 || track.arpeggioMode != 0 || notes.size() < 16) return std::nullopt;
    if (namedAsOneHand(track.trackName)) return std::nullopt;
    const auto count = static_cast<std::int64_t>(notes.size());
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::int32_t lowest = 127;
    std::int32_t highest = 0;
    // Notes that sound together with a note on the other side of middle C:
    // what one staff of a melody instrument never holds.
    std::int64_t together = 0;
    std::int64_t lowUntil = -1;
    std::int64_t highUntil = -1;
    for (const NoteEvent& note : notes) {
        if (note.keyNumber < 57) ++low;
        if (note.keyNumber > 64) ++high;
        lowest = std::min(lowest, note.keyNumber);
        highest = std::max(highest, note.keyNumber);
        const std::int64_t end = std::int64_t{note.startTick} + std::max(note.lengthTicks, 1);
        std::int64_t& own = note.keyNumber < MIDDLE_C ? lowUntil : highUntil;
        const std::int64_t other = note.keyNumber < MIDDLE_C ? highUntil : lowUntil;
        if (other > note.startTick) ++together;
        own = std::max(own, end);
    }
    if (together * 10 < count) return std::nullopt;
    const std::int64_t farOnOne = StaffClef::farNotes(StaffClef::choose(notes), notes);
    // Both sides of middle C in earnest, or more than one in a hundred notes far from any one staff.
    const bool bothSides = low * 100 >= count * 15 && high * 100 >= count * 15 && highest - lowest >= 28;
    const bool tooFar = farOnOne * 100 > count;
    if (!bothSides && !tooFar) return std::nullopt;
    const std::vector<bool> left = leftHand(notes);
    Hands hands;
    for (std::size_t i = 0; i < notes.size(); ++i) (left[i] ? hands.left : hands.right).push_back(notes[i]);
    for (const std::vector<NoteEvent>* hand : {&hands.right, &hands.left})
        if (static_cast<std::int64_t>(hand->size()) * 20 < count) return std::nullopt;
    if (bothSides) return hands;
    const std::int64_t farOnTwo = StaffClef::farNotes(StaffClef::choose(hands.right), hands.right) +
                                  StaffClef::farNotes(StaffClef::choose(hands.left), hands.left);
    if (farOnTwo < farOnOne) return hands;
    return std::nullopt;
}

std::int32_t HandSplit::splitTracks(std::vector<NoteTrack>& tracks, const std::vector<bool>& oneStaff,
                                    std::vector<std::size_t>* from) {
    std::int32_t split = 0;
    if (from != nullptr) from->clear();
    for (std::size_t t = 0, original = 0; t < tracks.size(); ++t, ++original) {
        if (from != nullptr) from->push_back(original);
        if (original < oneStaff.size() && oneStaff[original]) continue;
        std::optional<Hands> divided = hands(tracks[t]);
        if (!divided) continue;
        NoteTrack lower = tracks[t];
        lower.adoptNotes(std::move(divided->left));
        tracks[t].adoptNotes(std::move(divided->right));
        tracks[t].bracedWithNext = true;
        tracks.insert(tracks.begin() + static_cast<std::ptrdiff_t>(t) + 1, std::move(lower));
        if (from != nullptr) from->push_back(original);
        ++t;
        ++split;
    }
    // A right hand's track followed by the left hand's: one instrument too.
    for (std::size_t t = 0; t + 1 < tracks.size(); ++t) {
        NoteTrack& upper = tracks[t];
        const NoteTrack& next = tracks[t + 1];
        if (upper.bracedWithNext || upper.noteCount == 0 || next.noteCount == 0) continue;
        if (upper.shareMark != 0 || next.shareMark != 0) continue;
        if (handNamed(upper.trackName) == Hand::RIGHT && handNamed(next.trackName) == Hand::LEFT) {
            upper.bracedWithNext = true;
            // The instrument is named once: as its right hand, without the word for the hand.
            const std::string name = withoutHandWord(upper.trackName);
            upper.trackName = name;
            tracks[t + 1].trackName = name;
            ++t;
        }
    }
    return split;
}

}  // namespace stavix
