/*
 * Pins the status codes, their messages and the stop line built from both. The tests go from the
 * bare numbers to statusMessage, then to printStopMessage on a string stream, and last to
 * emergencyStop, which ends its process and so runs in a child.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "base/Status.h"
#include "support/TestFiles.h"

namespace stavix {
namespace {

TEST(Status, CodesHaveTheirNumbers) {
    // emergencyStop uses these numbers as the exit code of the process, so renumbering one changes
    // what a calling script sees.
    EXPECT_EQ(NO_ERROR, 0);
    EXPECT_EQ(FILE_CANNOT_OPEN, 1);
    EXPECT_EQ(FILE_CANNOT_CLOSE, 2);
    EXPECT_EQ(FILE_READ_ERROR, 3);
    EXPECT_EQ(SMF_NOT_SMF, 4);
    EXPECT_EQ(SMF_FORMAT_UNSUPPORTED, 5);
    EXPECT_EQ(TRACKBUFFER_OVERRUN, 6);
    EXPECT_EQ(TRACKBUFFER_UNDERRUN, 7);
    EXPECT_EQ(FILE_CANNOT_OPEN_WRITE, 8);
    EXPECT_EQ(NOTEQUEUE_OVERRUN, 9);
    EXPECT_EQ(NOTEQUEUE_FULL, 10);
    EXPECT_EQ(SMF_CONDUCTOR_ONLY, 11);
    // 255 is the largest exit status that fits the eight bits a POSIX parent gets from wait.
    EXPECT_EQ(OUT_OF_MEMORY, 255);
}

TEST(Status, MessagesAreThoseOfTheTable) {
    struct Case {
        Status code;
        const char* message;
    } cases[] = {
        {1, "can't open"},
        {2, "can't close"},
        {3, "read error"},
        {4, "this file is not a SMF"},
        {5, "only format 1 SMF is supported"},
        {6, "buffer overrun"},
        {7, "buffer underrun"},
        {8, "can't open (write)"},
        {9, "buffer overrun (NOTEQUEUE_OVERRUN)"},
        {10, "buffer overrun (NOTEQUEUE_FULL)"},
        {11, "This SMF contains only a conductor track"},
        {255, "not enough memory"},
    };
    for (const Case& c : cases) EXPECT_STREQ(statusMessage(c.code), c.message) << c.code;
}

TEST(Status, CodesOutsideTheTableAreUnknownErrors) {
    // The table has a gap between 11 and 255, and every code in it must get the fallback text.
    for (Status code = 12; code <= 254; ++code) EXPECT_STREQ(statusMessage(code), "unknown error") << code;
    // Several of these share their low byte with a known code: 257 and -255 end in 1, 65535 in
    // 255. A lookup cut down to a byte would wrongly find a message for them. NO_ERROR, 0, has no
    // message of its own either.
    for (Status code : {0, -1, -255, 256, 257, 65535, 2147483647, -2147483647 - 1}) {
        EXPECT_STREQ(statusMessage(code), "unknown error") << code;
    }
}

TEST(Status, StopMessageIsOneLineWithoutALeadingLineFeed) {
    // Codes without a message still print their own number, sign included, as with -3.
    struct Case {
        Status code;
        const char* text;
    } cases[] = {
        {1, "emergency stopped; code=1 (can't open)\n"},
        {2, "emergency stopped; code=2 (can't close)\n"},
        {3, "emergency stopped; code=3 (read error)\n"},
        {4, "emergency stopped; code=4 (this file is not a SMF)\n"},
        {5, "emergency stopped; code=5 (only format 1 SMF is supported)\n"},
        {6, "emergency stopped; code=6 (buffer overrun)\n"},
        {7, "emergency stopped; code=7 (buffer underrun)\n"},
        {8, "emergency stopped; code=8 (can't open (write))\n"},
        {9, "emergency stopped; code=9 (buffer overrun (NOTEQUEUE_OVERRUN))\n"},
        {10, "emergency stopped; code=10 (buffer overrun (NOTEQUEUE_FULL))\n"},
        {11, "emergency stopped; code=11 (This SMF contains only a conductor track)\n"},
        {12, "emergency stopped; code=12 (unknown error)\n"},
        {254, "emergency stopped; code=254 (unknown error)\n"},
        {255, "emergency stopped; code=255 (not enough memory)\n"},
        {256, "emergency stopped; code=256 (unknown error)\n"},
        {0, "emergency stopped; code=0 (unknown error)\n"},
        {-3, "emergency stopped; code=-3 (unknown error)\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream console;
        // Progress text without a line feed stands on the line first, so the comparison shows that
        // the stop message carries on right behind it.
        console << "Reading track 01... ";
        printStopMessage(console, c.code);
        EXPECT_EQ(console.str(), std::string("Reading track 01... ") + c.text) << c.code;
    }
}

// The stop prints on standard output and ends the process with the code.
void expectStopExitsWith(Status code, const std::string& expectedText) {
    const test::TempDir dir;
    const std::string path = dir.file("stdout.txt");
    // EXPECT_EXIT runs the block in a child process, so neither the redirection nor the exit
    // touches the test program. It can match only standard error, which is why standard output
    // goes to a file that the parent reads afterwards. Exit code 99 marks a failed redirection,
    // and none of the codes tested here equals it.
    EXPECT_EXIT(
        {
            if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::_Exit(99);
            std::printf("Reading track 01... ");
            emergencyStop(code);
        },
        ::testing::ExitedWithCode(code), "");
    EXPECT_EQ(test::readFile(path), "Reading track 01... " + expectedText) << code;
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the suffix matters.
TEST(StatusDeathTest, EmergencyStopPrintsOnStandardOutputAndExitsWithTheCode) {
    expectStopExitsWith(255, "emergency stopped; code=255 (not enough memory)\n");
    expectStopExitsWith(6, "emergency stopped; code=6 (buffer overrun)\n");
    expectStopExitsWith(2, "emergency stopped; code=2 (can't close)\n");
    expectStopExitsWith(12, "emergency stopped; code=12 (unknown error)\n");
}

}  // namespace
}  // namespace stavix
