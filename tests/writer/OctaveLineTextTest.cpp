#include <gtest/gtest.h>

#include <string>

#include "track/NoteTrack.h"
#include "track/StaffClef.h"
#include "writer/OctaveLineText.h"

namespace stavix {
namespace {

TEST(OctaveLineText, OpensTheLineAtTheFirstNoteOrRestAndClosesItAfterTheLast) {
    // An 8 line over C6 to F6 on the treble staff: 4 steps above F6, its top note
    // (F6 stands 15 steps over E4, the bottom line).
    const OctaveLine high{1, static_cast<std::int16_t>(StaffClef::staffStep(84)),
                          static_cast<std::int16_t>(StaffClef::staffStep(89))};
    // An 8 bassa line over C1 to G1 on the bass staff: 5 steps below C1, its lowest note
    // (11 steps under G2, the bottom line).
    const OctaveLine low{-1, static_cast<std::int16_t>(StaffClef::staffStep(24)),
                         static_cast<std::int16_t>(StaffClef::staffStep(31))};
    struct Case {
        const char* what;
        std::string text;
        OctaveLine line;
        int number;
        char clef;
        std::string marked;
    } cases[] = {
        {"notes and a tied chord", "c86 d e s2 ze5 s1 f", high, 0, 't',
         "\\Ioctfinup{0}{19}\\ c86 d e s2 ze5 s1 \\roffset{1}{\\Toctfin{0}}\\ f"},
        {"a clef change before the first note", "Ct r4 c86 d", high, 2, 't',
         "Ct \\Ioctfinup{2}{19}\\ r4 c86 \\roffset{1}{\\Toctfin{2}}\\ d"},
        {"one note in the measure", "c05", high, 1, 't', "\\Ioctfinup{1}{19}\\ \\roffset{1}{\\Toctfin{1}}\\ c05"},
        {"8 bassa on the bass staff", "c42 g r2", low, 3, 'b',
         "\\Ioctfindown{3}{-16}\\ c42 g \\roffset{1}{\\Toctfin{3}}\\ r2"},
        {"a text without notes", "", high, 0, 't', ""},
        {"a measure without a line", "c44 d e f", OctaveLine{}, 0, 't', "c44 d e f"},
    };
    for (const Case& c : cases) {
        std::string out = "> ";
        OctaveLineText::append(out, c.text, c.line, c.number, c.clef);
        EXPECT_EQ(out, "> " + c.marked) << c.what;
    }
}

TEST(OctaveLineText, StandsOffTheStaffEvenOverNotesWithinIt) {
    // Notes on the staff itself: the line above its top line (8) or below its bottom line (0).
    const OctaveLine up{1, 30, 32};
    const OctaveLine down{-1, 20, 22};
    EXPECT_EQ(OctaveLineText::height(up, 't'), 11);
    EXPECT_EQ(OctaveLineText::height(down, 'b'), -4);
    // The clef moves the staff: the same 8 line over notes of the bass staff.
    EXPECT_EQ(OctaveLineText::height(OctaveLine{1, 20, 30}, 'b'), 16);
}

}  // namespace
}  // namespace stavix
