/*
 * Builds a synthetic multi-track piece in memory and writes it as a MIDI file. The conductor track
 * is laid out first, because its meter plan fixes the end tick that the note tracks are then
 * filled up to. A single random generator feeds both stages, so the order of the draws is part of
 * the result: one draw added or removed changes everything generated after it.
 */
#include "Workload.h"

#include <random>

#include "support/SmfBuilder.h"

namespace stavix::bench {

namespace {

constexpr std::uint32_t QUARTER = 480;  // the file's division

struct Meter {
    int numerator;
    int exponent;
};

constexpr Meter METERS[] = {{4, 2}, {3, 2}, {6, 3}, {5, 3}};

// The length in ticks of one measure: the shift divides by the power of two that the exponent
// stands for. For 6/8 that is 6 * 4 * 480 = 11520, shifted right by 3, which gives 1440.
std::uint32_t measureLength(const Meter& m) { return static_cast<std::uint32_t>(m.numerator) * 4 * QUARTER >> m.exponent; }

}  // namespace

void writeWorkload(const WorkloadShape& shape, const std::string& path) {
    std::mt19937 random(shape.seed);
    // Draws 0 to n - 1 by remainder. The standard fixes the sequence of mt19937 but not the
    // results of its distributions, so this keeps a seed's piece the same with any standard
    // library.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    test::SmfBuilder smf(static_cast<int>(QUARTER));
    test::TrackBuilder& conductor = smf.track().name("Benchmark piece");

    // The meter plan: a one-beat pickup, then stretches of 4 to 16 measures in
    // one meter; now and then the next meter begins half a beat early.
    std::vector<std::uint32_t> barLines;
    conductor.timeSignature(0, 1, 2);
    std::uint32_t tick = QUARTER;
    barLines.push_back(0);
    // The pickup counts as the first measure, so the loop below adds shape.measures - 1 more.
    int measures = 1;
    while (measures < shape.measures) {
        const Meter& meter = METERS[pick(4)];
        conductor.timeSignature(tick, meter.numerator, meter.exponent);
        if (pick(5) == 0) conductor.keySignature(tick, pick(11) - 5);
        // 4 + pick(13) gives 4 to 16; the last stretch is cut to the measures still wanted.
        const int stretch = std::min(4 + pick(13), shape.measures - measures);
        for (int i = 0; i < stretch; ++i) {
            barLines.push_back(tick);
            tick += measureLength(meter);
        }
        measures += stretch;
        // Stepping back 240 ticks puts the next time signature inside the measure just laid out;
        // after the last stretch it shortens the piece instead.
        if (pick(6) == 0) tick -= QUARTER / 2;
    }
    const std::uint32_t end = tick;
    conductor.end(end);

    for (int t = 0; t < shape.tracks; ++t) {
        test::TrackBuilder& track = smf.track().name((t % 4 == 2 ? "Piano R*" : t % 4 == 3 ? "Piano L*" : "Voice ") +
                                                     std::to_string(t));
        // The lowest keys run from 36 to 66 over six tracks. With the draw of up to 23 and the
        // offsets below, keys stay within 24 to 96, inside MIDI's 0 to 127.
        const int low = 36 + 6 * (t % 6);
        std::uint32_t at = 0;
        // Each branch moves `at` on by at least 240 ticks, so the loop ends.
        while (at < end) {
            const int kind = pick(10);
            const int key = low + pick(24);
            if (kind == 0) {  // a triplet of eighths
                for (int i = 0; i < 3; ++i) track.note(at + static_cast<std::uint32_t>(i) * QUARTER / 3, key + i, QUARTER / 3);
                at += QUARTER;
            } else if (kind == 1) {  // a chord of notes of different lengths
                track.note(at, key, QUARTER * 2).note(at, key + 4, QUARTER).note(at, key + 7, QUARTER * 2);
                at += QUARTER * 2;
            } else if (kind == 2) {  // a held note under moving quarters
                track.note(at, key - 12, QUARTER * 4);
                for (int i = 0; i < 4; ++i) track.note(at + static_cast<std::uint32_t>(i) * QUARTER, key + i, QUARTER);
                at += QUARTER * 4;
            } else if (kind == 3) {  // legato: each note sounds into the next
                // Notes start 240 ticks apart but last 300, so each overlaps the next by 60.
                for (int i = 0; i < 4; ++i)
                    track.note(at + static_cast<std::uint32_t>(i) * QUARTER / 2, key + i, QUARTER / 2 + QUARTER / 8);
                at += QUARTER * 2;
            } else if (kind == 4) {  // a rest
                at += QUARTER / 2 * static_cast<std::uint32_t>(1 + pick(4));
            } else {  // plain eighths, quarters, dotted quarters
                const std::uint32_t length = QUARTER / 2 * static_cast<std::uint32_t>(1 + pick(3));
                track.note(at, key, length);
                at += length;
            }
        }
        track.end(end);
    }
    smf.writeTo(path);
}

}  // namespace stavix::bench
