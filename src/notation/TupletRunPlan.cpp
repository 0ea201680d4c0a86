#include "notation/TupletRunPlan.h"

#include <algorithm>
#include <numeric>

#include "base/IntMath.h"
#include "notation/MeasureGrid.h"

namespace stavix {

namespace {

// How far past a run's first group a plan by position looks at once.
constexpr std::int64_t PLAN_REACH = 8 * std::int64_t{TICKS_PER_WHOLE};

}  // namespace

void TupletRunPlan::beginAt(const NoteSlot* first, const NoteSlot* closing, std::int32_t start, std::int32_t end,
                            const TokenWriter& tokens) {
    if (closing->tuplet != 0 || restsLeadToTuplet(first, start, end, tokens)) planRun(first, start, end, tokens);
}

// The run of tuplet groups that begins with the group at `first`: groups of
// one mark that begin before `end`, and between them unmarked groups that
// fall in a span left unfinished (triplet and plain values within one beat).
// Written by position where that plan does more than give each group one
// tuplet note, or where the run does not read as written token by token;
// failing that, cut into planned spans where the run fills them; else token
// by token all the same.
void TupletRunPlan::planRun(const NoteSlot* first, std::int32_t start, std::int32_t end, const TokenWriter& tokens) {
    values_.clear();
    rests_.clear();
    pieces_.clear();
    at_ = 0;
    const NoteSlot* const sentinel = queue_->sentinel();
    std::int32_t mark = 0;
    std::int64_t unit = 0;
    std::int64_t total = 0;
    std::size_t marked = 0;  // the run's groups up to its last marked one
    bool unmarkedSeen = false;
    bool mixed = false;  // an unmarked group lies between marked ones
    for (const NoteSlot* g = first; g != sentinel && g->startTick < end;) {
        const NoteSlot* closing = g;
        while (closing != sentinel && closing->value == 0) closing = closing->next;
        if (closing == sentinel || closing->value <= 0 || (mark != 0 && closing->tuplet != 0 && closing->tuplet != mark))
            break;
        if (closing->tuplet == 0) {
            if (unit == 0 || total % (std::int64_t{mark} * unit) == 0) break;
            unmarkedSeen = true;
        } else {
            mark = closing->tuplet;
            mixed = mixed || unmarkedSeen;
        }
        unit = std::gcd(unit, std::int64_t{closing->value});
        total += closing->value;
        values_.push_back(closing->value);
        bool rests = closing->pitch <= 0;
        for (const NoteSlot* m = g; m != closing; m = m->next) rests = rests && m->pitch <= 0;
        rests_.push_back(rests);
        if (closing->tuplet != 0) marked = values_.size();
        g = closing->next;
    }
    // Unmarked groups after the last marked one stay out of the run.
    values_.resize(marked);
    rests_.resize(marked);
    groupsLeft_ = static_cast<std::int32_t>(values_.size());
    const bool readsRight = !mixed && tokens.runReadsRight(values_, mark);
    closes_ = true;
    // A run that reads as written token by token is written so, unless one
    // of its tuplets would hold rests only or the bar would come to ten
    // tuplets or more.
    std::int32_t spanGroups = 0;
    bool respan = !readsRight;
    if (!respan) {
        std::int32_t begun = 0;
        respan = tokens.runBeginsRestTuplet(values_, rests_, mark, begun) ||
                 tokens.tupletsBegun + begun >= MAX_BAR_TUPLETS;
    }
    if (respan && planSpans(first, start, end, tokens, spanGroups)) {
        groupsLeft_ = spanGroups;
        return;
    }
    pieces_.clear();
    if (readsRight || !TokenWriter::planTupletSpans(values_, mark, pieces_)) {
        pieces_.clear();
        closes_ = readsRight;
    }
}

// The run of groups from `first` (a tuplet group, or rests that lead to one),
// planned by position in the measure from `start` to `end`: from one place
// on the plain grid to the next, either a tuplet span (a plain value,
// aligned to its own length from the measure's start, in 3 or 5 units, on
// whose grid every group boundary within it lies; the coarsest such span
// that ends after the current group) or, where none is, the largest aligned
// plain value that the current group fills. Within a span a group becomes
// tied pieces of one unit or two, a span of rests only one plain rest; a
// stretch of consecutive rests is planned as one rest, written by its first
// group. The run ends at the first unmarked group that begins where a span
// or a plain piece ends; false where a place off the plain grid finds no
// span (values off the grids of the tables, or tuplets of notes shorter
// than a 64th). `groups` gets the number of groups planned.
bool TupletRunPlan::planSpans(const NoteSlot* first, std::int32_t start, std::int32_t end, const TokenWriter& tokens,
                              std::int32_t& groups) {
    spanGroups_.clear();
    pieces_.clear();
    at_ = 0;
    const NoteSlot* const sentinel = queue_->sentinel();
    std::int64_t at = -1;
    // A span is at most a whole note long and begins no later than the end
    // of the last tuplet group planned: no later group is looked at.
    // A long run is planned in stretches of a few whole notes: the plan
    // ends, at a group's start, a whole note before the groups looked at do.
    std::int64_t markedEnd = INT64_MIN;
    std::int64_t lookedTo = INT64_MAX;
    for (const NoteSlot* g = first; g != sentinel && g->startTick < end;) {
        if (markedEnd != INT64_MIN && at >= markedEnd + TICKS_PER_WHOLE) break;
        if (!spanGroups_.empty() && at >= spanGroups_[0].begin + PLAN_REACH) {
            lookedTo = at;
            break;
        }
        const NoteSlot* closing = g;
        bool rests = true;
        for (; closing != sentinel && closing->value == 0; closing = closing->next) rests = rests && closing->pitch <= 0;
        if (closing == sentinel || closing->value <= 0 || closing->pitch == REST_MEASURE) break;
        if (at < 0) at = closing->startTick;
        if (closing->startTick != at) break;  // a group out of step: the run ends before it
        rests = rests && closing->pitch <= 0;
        std::int32_t pitch = closing->pitch;  // the note written first
        for (const NoteSlot* m = g; m != closing && pitch <= 0; m = m->next) pitch = m->pitch;
        const std::int64_t to = at + closing->value;
        if (closing->tuplet != 0) markedEnd = to;
        if (rests && !spanGroups_.empty() && spanGroups_.back().restsOnly) {
            SpanGroup& before = spanGroups_.back();
            before.end = to;
            if (before.mark == 0) before.mark = closing->tuplet;
            ++before.groups;
        } else {
            spanGroups_.push_back(SpanGroup{at, to, rests, closing->tuplet, 1, pitch});
        }
        at = to;
        g = closing->next;
    }
    if (spanGroups_.empty() || spanGroups_[0].mark == 0) return false;
    const std::int64_t length = std::int64_t{end} - start;
    const std::size_t count = spanGroups_.size();
    // A piece of the group `j`; its last piece is followed by one that
    // writes nothing for each further group of a stretch of rests.
    const auto emit = [&](std::size_t j, const TokenWriter::TupletPiece& piece) {
        pieces_.push_back(piece);
        if (!piece.groupEnd) return;
        for (std::int32_t more = 1; more < spanGroups_[j].groups; ++more) {
            pieces_.push_back(TokenWriter::TupletPiece{0, 0, 0, false, true, 0});
            pieces_.back().skipped = true;
        }
    };
    std::size_t gi = 0;
    std::int64_t p = spanGroups_[0].begin;
    std::int32_t planned = 0;
    spanStarts_.clear();
    // The last plain piece: its group, its place in the plan, its value without dots, and its dots.
    std::size_t dotGroup = count;
    std::size_t dotPiece = 0;
    std::int64_t dotBase = 0;
    std::int32_t dots = 0;
    while (gi < count) {
        const SpanGroup& g = spanGroups_[gi];
        if (p == g.begin && gi > 0 && (g.mark == 0 || p >= lookedTo - TICKS_PER_WHOLE)) break;
        const std::int64_t rel = p - start;
        bool placed = false;
        for (std::int64_t span = TICKS_PER_WHOLE; span >= MeasureGrid::SHORTEST_VALUE && !placed; span /= 2) {
            if (rem(rel, span) != 0 || rel + span > length || g.end >= p + span) continue;
            const std::int32_t first3 = g.mark == 5 ? 5 : 3;
            for (const std::int32_t mark : {first3, 8 - first3}) {
                const std::int64_t u = span / mark;
                // The notes print as a half (a quarter) of the span: a 64th at the least.
                if (u * mark != span || span / (mark == 3 ? 2 : 4) < MeasureGrid::SHORTEST_VALUE) continue;
                std::size_t k = gi;
                bool onGrid = true;
                for (; k < count && spanGroups_[k].end < p + span; ++k)
                    onGrid = onGrid && (spanGroups_[k].end - p) % u == 0;
                if (!onGrid || k == count) continue;
                bool rests = true;
                for (std::size_t j = gi; j <= k; ++j) rests = rests && spanGroups_[j].restsOnly;
                const std::int64_t spanEnd = p + span;
                if (rests) {
                    // Silence: one rest for the span, the rests after the first taken in.
                    emit(gi, TokenWriter::TupletPiece{static_cast<std::int32_t>(span), 0, 0, false,
                                                      spanGroups_[gi].end <= spanEnd, 0});
                    for (std::size_t j = gi + 1; j <= k; ++j) {
                        pieces_.push_back(TokenWriter::TupletPiece{0, 0, 0, false, spanGroups_[j].end <= spanEnd, 0});
                        pieces_.back().skipped = true;
                        if (pieces_.back().groupEnd) {
                            pieces_.pop_back();
                            emit(j, TokenWriter::TupletPiece{0, 0, 0, false, true, 0});
                            pieces_[pieces_.size() - static_cast<std::size_t>(spanGroups_[j].groups)].skipped = true;
                        }
                    }
                } else {
                    const std::size_t spanFirstPiece = pieces_.size();
                    spanStarts_.push_back(spanFirstPiece);
                    std::int64_t inSpan = 0;  // units from the span's start
                    for (std::size_t j = gi; j <= k; ++j) {
                        const std::int64_t to = std::min(spanGroups_[j].end, spanEnd);
                        std::int64_t left = (to - std::max(spanGroups_[j].begin, p)) / u;
                        while (left > 0) {
                            const std::int64_t units = std::min<std::int64_t>(left, 2);
                            const bool spanFirst = inSpan == 0;
                            emit(j, TokenWriter::TupletPiece{
                                        static_cast<std::int32_t>(units * u),
                                        spanFirst ? static_cast<std::int32_t>(span) : 0, spanFirst ? mark : 0,
                                        units == 2, left == units && to == spanGroups_[j].end, mark});
                            inSpan += units;
                            left -= units;
                        }
                    }
                    if (mark == 5) markLoneNote(spanFirstPiece, gi, k, p, spanEnd);
                }
                for (std::size_t j = gi; j <= k; ++j)
                    if (spanGroups_[j].end <= spanEnd) planned += spanGroups_[j].groups;
                gi = spanGroups_[k].end == spanEnd ? k + 1 : k;
                p = spanEnd;
                placed = true;
                break;
            }
        }
        if (placed) continue;
        // No span ends after the current group: its next plain value.
        std::int64_t plain = TICKS_PER_WHOLE;
        while (plain >= MeasureGrid::SHORTEST_VALUE && (rem(rel, plain) != 0 || p + plain > g.end || rel + plain > length))
            plain /= 2;
        if (plain < MeasureGrid::SHORTEST_VALUE) {
            pieces_.clear();
            return false;
        }
        // Where it follows a plain piece of the group twice (four times) as
        // long, it is that piece's dot (a note's second dot).
        const bool ends = p + plain == g.end;
        if (dotGroup == gi && dotPiece + 1 == pieces_.size() && dots < (g.restsOnly ? 1 : 2) &&
            plain << (dots + 1) == dotBase) {
            TokenWriter::TupletPiece dotted = pieces_.back();
            pieces_.pop_back();
            dotted.ticks += static_cast<std::int32_t>(plain);
            dotted.groupEnd = ends;
            emit(gi, dotted);
            ++dots;
        } else {
            emit(gi, TokenWriter::TupletPiece{static_cast<std::int32_t>(plain), 0, 0, false, ends, 0});
            dotGroup = gi;
            dotPiece = pieces_.size() - 1;
            dotBase = plain;
            dots = 0;
        }
        p += plain;
        if (p == g.end) {
            planned += g.groups;
            ++gi;
        }
    }
    groups = planned;
    // PMX sets and plays wrong notes in a bar of ten or more tuplets in one
    // voice: then neighbouring spans of one kind, two, four or eight, become
    // one tuplet of as many times the count (24 notes at the most), as long
    // as they are together.
    if (tokens.tupletsBegun + static_cast<std::int32_t>(spanStarts_.size()) >= MAX_BAR_TUPLETS) {
        // Whether span `j` is followed right after its own pieces by span j + 1 of its kind.
        const auto joins = [&](std::size_t j) {
            const TokenWriter::TupletPiece& a = pieces_[spanStarts_[j]];
            const TokenWriter::TupletPiece& b = pieces_[spanStarts_[j + 1]];
            if (a.mark != b.mark || a.spanTotal != b.spanTotal || a.spanCount != b.spanCount) return false;
            std::int64_t between = 0;
            for (std::size_t i = spanStarts_[j]; i < spanStarts_[j + 1]; ++i)
                between += pieces_[i].skipped ? 0 : pieces_[i].mark == a.mark ? pieces_[i].ticks : TICK_MAX;
            return between == a.spanTotal;
        };
        for (std::size_t i = 0; i + 1 < spanStarts_.size(); ++i) {
            TokenWriter::TupletPiece& head = pieces_[spanStarts_[i]];
            for (std::size_t spans = 8; spans >= 2; spans /= 2) {
                if (i + spans > spanStarts_.size() || head.spanCount * static_cast<std::int32_t>(spans) > 24 ||
                    !TokenWriter::plainValue(std::int64_t{head.spanTotal} * static_cast<std::int64_t>(spans)))
                    continue;
                bool together = true;
                for (std::size_t j = i; j + 1 < i + spans && together; ++j) together = joins(j);
                if (!together) continue;
                for (std::size_t j = i + 1; j < i + spans; ++j) {
                    pieces_[spanStarts_[j]].spanTotal = 0;
                    pieces_[spanStarts_[j]].spanCount = 0;
                }
                head.spanTotal *= static_cast<std::int32_t>(spans);
                head.spanCount *= static_cast<std::int32_t>(spans);
                i += spans - 1;
                break;
            }
        }
    }
    return true;
}

// A quintuplet span of the plan from piece `from`, over the groups `gi` to
// `k` (from `p` to `spanEnd`), whose only note (or chord) is its first or its
// last piece among rests: PMX cannot beam that note alone, but takes it with
// a stem direction of its own (up below the B of the treble staff's middle).
void TupletRunPlan::markLoneNote(std::size_t from, std::size_t gi, std::size_t k, std::int64_t p,
                                  std::int64_t spanEnd) {
    std::size_t noteGroup = k + 1;
    for (std::size_t j = gi; j <= k; ++j) {
        if (spanGroups_[j].restsOnly) continue;
        if (noteGroup <= k) return;  // two groups with notes
        noteGroup = j;
    }
    if (noteGroup > k) return;
    const SpanGroup& g = spanGroups_[noteGroup];
    if (g.begin > p && g.end < spanEnd) return;  // between rests PMX beams it
    // The group's one piece in this span (a note of more than two units
    // gives two, which PMX beams together).
    std::size_t piece = pieces_.size();
    std::int64_t at = p;
    for (std::size_t i = from; i < pieces_.size(); ++i) {
        if (pieces_[i].skipped) continue;
        if (at >= g.begin && at < g.end) {
            if (piece != pieces_.size()) return;
            piece = i;
        }
        at += pieces_[i].ticks;
    }
    if (piece != pieces_.size()) pieces_[piece].stem = g.pitch < 71 ? 'u' : 'l';
}

// Whether the group at `first` holds rests only and, with the groups of rests
// only that follow it, reaches a tuplet-marked one before `end` where a plan
// by position could not begin: the stretch of rests is planned from its start.
bool TupletRunPlan::restsLeadToTuplet(const NoteSlot* first, std::int32_t start, std::int32_t end,
                                      const TokenWriter& tokens) {
    // The rests before a tuplet group already tested need no second look.
    if (first->startTick < restsPlainBefore_) return false;
    const NoteSlot* const sentinel = queue_->sentinel();
    for (const NoteSlot* g = first; g != sentinel && g->startTick < end;) {
        const NoteSlot* closing = g;
        for (; closing != sentinel && closing->value == 0; closing = closing->next)
            if (closing->pitch > 0) return false;
        if (closing == sentinel || closing->value <= 0 || closing->pitch > 0 || closing->pitch == REST_MEASURE)
            return false;
        if (closing->tuplet != 0) {
            std::int32_t groups = 0;
            const bool planned = planSpans(g, start, end, tokens, groups);
            pieces_.clear();
            // The later rests of the stretch are not tested again.
            restsPlainBefore_ = closing->startTick;
            return !planned;
        }
        g = closing->next;
    }
    return false;
}

}  // namespace stavix
