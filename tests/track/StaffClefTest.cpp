#include "track/StaffClef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "conductor/MeterMap.h"
#include "track/NoteTrack.h"

namespace stavix {
namespace {

// Quarter notes one after the other, four to a 4/4 measure.
std::vector<NoteEvent> line(std::initializer_list<std::int32_t> keys) {
    std::vector<NoteEvent> notes;
    std::int32_t tick = 0;
    for (const std::int32_t key : keys) {
        notes.push_back(NoteEvent{tick, key, 960, true});
        tick += 960;
    }
    return notes;
}

TEST(StaffClef, CountsLedgerLinesFromTheStaffOfEachClef) {
    struct Case {
        char clef;
        std::int32_t key;
        std::int32_t lines;
    } cases[] = {
        {'t', 64, 0}, {'t', 77, 0},  // E4 and F5: the treble staff's outer lines
        {'t', 60, 1}, {'t', 81, 1},  // middle C below, A5 above
        {'t', 50, 4}, {'t', 52, 3},  // D3 is the first with four below, E3 has three
        {'t', 91, 4}, {'t', 89, 3},  // G6 the first with four above
        {'b', 60, 1}, {'b', 71, 4},  // B4 four above the bass staff
        {'b', 29, 4}, {'b', 31, 3},  // F1 four below
        {'a', 60, 0}, {'n', 57, 0},  // the middle lines of the alto and tenor clefs
        {'8', 59, 0}, {'8', 40, 3},  // the octave treble clef: B3 on its middle line, E2 three below
        {'t', 61, 1},                // C sharp sits where C does
    };
    for (const Case& c : cases)
        EXPECT_EQ(StaffClef::ledgerLines(c.clef, c.key), c.lines) << c.clef << " " << c.key;
}

TEST(StaffClef, ChoosesTheClefThatKeepsTheNotesNearest) {
    struct Case {
        const char* what;
        std::vector<NoteEvent> notes;
        char clef;
    } cases[] = {
        {"a melody", line({72, 74, 76, 79, 77, 76, 74, 72}), 't'},
        {"a bass line", line({36, 43, 40, 45, 38, 43, 36, 31}), 'b'},
        {"middle C alone stays treble", line({60, 60, 60}), 't'},
        // Only treble and bass are chosen: a guitar's and a viola's range go to whichever holds more.
        {"a guitar's range", line({40, 45, 50, 55, 59, 64, 69, 76, 40, 43}), 'b'},
        {"a viola's range", line({48, 55, 62, 69, 74, 48, 50, 72, 74, 76}), 't'},
        {"a line around middle C, nearer bass", line({48, 52, 55, 60, 55, 52, 48, 43}), 'b'},
    };
    for (const Case& c : cases) EXPECT_EQ(StaffClef::choose(c.notes), c.clef) << c.what;
}

TEST(StaffClef, ChangesClefAtABarLineOnlyWhereTheMusicStaysAway) {
    MeterMap meter;  // 4/4
    // Two measures high, two low, two high: each move is worth a clef change.
    std::vector<NoteEvent> moving = line({79, 81, 84, 86, 79, 81, 84, 86, 36, 38, 40, 36, 38, 40, 41, 36,
                                          79, 81, 84, 86, 79, 81, 84, 86});
    EXPECT_EQ(StaffClef::plan(moving, meter, 6, 't'), (std::vector<char>{'t', 't', 't', 'b', 'b', 't', 't'}));
    // One low note in a high line: no change for it, and none back.
    std::vector<NoteEvent> dip = line({79, 81, 84, 86, 79, 81, 41, 86, 79, 81, 84, 86});
    EXPECT_EQ(StaffClef::plan(dip, meter, 3, 't'), (std::vector<char>{'t', 't', 't', 't'}));
    EXPECT_EQ(StaffClef::farNotes(StaffClef::plan(dip, meter, 3, 't'), dip, meter), 1);
    // A staff without measures keeps its clef.
    EXPECT_EQ(StaffClef::plan(dip, meter, 0, 'b'), (std::vector<char>{'b'}));
}

TEST(StaffClef, TakesTheBassClefForAStretchWhereAHandDipsLowEachMeasure) {
    struct Case {
        const char* what;
        std::vector<NoteEvent> notes;
        std::vector<char> plan;  // index 0 stands for measure 1 as well
    } cases[] = {
        // An Alberti left hand around middle C in treble for four measures, then four where
        // it reaches down to C2 and G2 for three notes of eight: bass for the stretch, treble after.
        {"a hand dipping low for a stretch",
         line({60, 67, 64, 67, 60, 67, 64, 67, 60, 67, 64, 67, 60, 67, 64, 67,  //
               60, 67, 64, 67, 60, 67, 64, 67, 60, 67, 64, 67, 60, 67, 64, 67,  //
               36, 67, 64, 67, 36, 67, 43, 67, 36, 67, 64, 67, 36, 67, 43, 67,  //
               36, 67, 64, 67, 36, 67, 43, 67, 36, 67, 64, 67, 36, 67, 43, 67,  //
               60, 67, 64, 67, 60, 67, 64, 67, 60, 67, 64, 67, 60, 67, 64, 67,  //
               60, 67, 64, 67, 60, 67, 64, 67, 60, 67, 64, 67, 60, 67, 64, 67}),
         {'t', 't', 't', 't', 't', 'b', 'b', 'b', 'b', 't', 't', 't', 't'}},
        // One low note in every other measure: not worth a change there and back.
        {"one dip every other measure", line({72, 74, 76, 77, 72, 74, 40, 77, 72, 74, 76, 77, 72, 74, 40, 77,
                                              72, 74, 76, 77, 72, 74, 40, 77}),
         {'t', 't', 't', 't', 't', 't', 't'}},
    };
    for (const Case& c : cases) {
        MeterMap meter;
        // Eighths: two measures of the line make one of these measures.
        std::vector<NoteEvent> notes = c.notes;
        for (NoteEvent& n : notes) {
            n.startTick /= 2;
            n.lengthTicks /= 2;
        }
        const auto last = static_cast<std::int32_t>(c.plan.size()) - 1;
        EXPECT_EQ(StaffClef::plan(notes, meter, last, 't'), c.plan) << c.what;
    }
}

TEST(StaffClef, PlansTrebleAndBassWhereAnotherClefWasChosen) {
    MeterMap meter;
    // A piano left hand that climbs into the treble for two measures: bass, then treble.
    std::vector<NoteEvent> leftHand = line({45, 52, 57, 52, 45, 52, 57, 52, 76, 79, 84, 79, 76, 79, 84, 79});
    EXPECT_EQ(StaffClef::planStaff(leftHand, meter, 4, 'n'), (std::vector<char>{'b', 'b', 'b', 't', 't'}));
}

}  // namespace
}  // namespace stavix
