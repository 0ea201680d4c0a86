/*
 * Checks how lyrics files become a list of entries that is handed out one by one. Most tests write
 * a text to a temporary folder, load it and compare the resulting entries, which end in a line
 * feed; continued lines are joined with "L: " in between. Loading a further file appends to the
 * same list, and current and advance share one position in it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestFiles.h"
#include "writer/LyricsList.h"

namespace stavix {
namespace {

using test::TempDir;
using Entries = std::vector<std::string>;

Entries load(const std::string& text) {
    TempDir dir;
    test::writeFile(dir.file("lyrics.txt"), text);
    LyricsList lyrics;
    EXPECT_EQ(lyrics.load(dir.file("lyrics.txt")), NO_ERROR);
    EXPECT_EQ(lyrics.count(), static_cast<std::int32_t>(lyrics.entries().size()));
    // Returned by value, because the list it comes from ends with this function.
    return lyrics.entries();
}

std::string repeated(char c, std::size_t n) {
    return std::string(n, c);
}

// A final "$" becomes a line feed and "L: ", and the next line follows in the same entry. Trailing
// white space goes only once the entry is complete: "abc$" and an empty line give "abc", then "L:"
// without its blank, while the blank inside a doubly continued entry stays. A continuation that
// the end of the file leaves open is dropped.
TEST(LyricsList, ReadsOneEntryPerLineAndJoinsLinesEndingInADollar) {
    struct Case {
        const char* what;
        std::string file;
        Entries entries;
    } cases[] = {
        {"empty file", "", {}},
        {"empty and white-space lines", "\n \t\r\n", {"\n", "\n"}},
        {"trailing blanks and carriage returns go, leading white space stays",
         "la la \r\n\tlu\r\n  li  \n",
         {"la la\n", "\tlu\n", "  li\n"}},
        {"codes of 128 and above are not white space", "la\xa0\n", {"la\xa0\n"}},
        {"continued", "abc$\ndef\n", {"abc\nL: def\n"}},
        {"continued by an empty line", "abc$\n\nxyz\n", {"abc\nL:\n", "xyz\n"}},
        {"continued twice", "abc$\n$\nxyz\n", {"abc\nL: \nL: xyz\n"}},
        {"a dollar inside a line stays", "a$b\n", {"a$b\n"}},
        {"file ends in a continued entry", "abc$\n", {"abc\n"}},
        {"file ends in a continued entry without a line feed", "abc$\ndef$", {"abc\nL: def\n"}},
        {"file ends after two continuations: the last line loses its blank", "abc$\n$\n", {"abc\nL:\n"}},
        {"last line without a line feed", "one\ntwo", {"one\n", "two\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.file), c.entries) << c.what;
}

// A read takes at most 2047 characters, and each piece is treated as a line: 5000 gives 2047 +
// 2047 + 906. With the zero byte, the first read takes "a", the zero and 2045 of the 3000 letters,
// which leaves 955 for the second.
TEST(LyricsList, ReadsLongLinesInPiecesOf2047Characters) {
    struct Case {
        const char* what;
        std::string file;
        Entries entries;
    } cases[] = {
        {"2046 characters", repeated('a', 2046) + "\n", {repeated('a', 2046) + "\n"}},
        {"2047 characters: the line feed is a read of its own",
         repeated('e', 2047) + "\n",
         {repeated('e', 2047) + "\n", "\n"}},
        {"5000 characters",
         repeated('b', 5000) + "\n",
         {repeated('b', 2047) + "\n", repeated('b', 2047) + "\n", repeated('b', 906) + "\n"}},
        {"a piece ending in a dollar continues", repeated('c', 2046) + "$d\n", {repeated('c', 2046) + "\nL: d\n"}},
        // The text of a read ends at a zero byte; the read still takes its 2047 characters.
        {"zero byte", std::string("a\0", 2) + repeated('b', 3000) + "\n", {"a\n", repeated('b', 955) + "\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.file), c.entries) << c.what;
}

TEST(LyricsList, StopsContinuingAt30000Characters) {
    // 14 continued lines gather 14 * (1999 + 4) = 28042 characters; the next line
    // brings the text with its final "$" to 29999 or 30000.
    std::string lines;
    std::string gathered;
    for (int i = 0; i < 14; ++i) {
        lines += repeated('a', 1999) + "$\n";
        gathered += repeated('a', 1999) + "\nL: ";
    }
    // With 1956 letters the text reaches 28042 + 1956 + 1 = 29999 and still continues. With 1957
    // it reaches 30000, so the "$" stays as text and the next line becomes an entry of its own.
    struct Case {
        std::size_t last;
        Entries entries;
    } cases[] = {
        {1956, {gathered + repeated('x', 1956) + "\nL: next\n"}},
        {1957, {gathered + repeated('x', 1957) + "$\n", "next\n"}},
    };
    for (const Case& c : cases) {
        const Entries entries = load(lines + repeated('x', c.last) + "$\nnext\n");
        // A wrong count stops the test here, before entries of some 30000 characters are compared
        // and printed.
        ASSERT_EQ(entries.size(), c.entries.size()) << c.last;
        EXPECT_EQ(entries, c.entries) << c.last;
    }
}

// The "$" that ends the first file does not reach into the second: "two" and "three" stay separate
// entries.
TEST(LyricsList, AppendsASecondFileAndHandsTheEntriesOutInOrder) {
    TempDir dir;
    test::writeFile(dir.file("a.txt"), "one\ntwo$\n");
    test::writeFile(dir.file("b.txt"), "three\n");
    LyricsList lyrics;
    EXPECT_EQ(lyrics.current(), nullptr);
    // Advancing an empty list must not move the position, or "one" would be skipped once the files
    // are loaded.
    lyrics.advance();
    ASSERT_EQ(lyrics.load(dir.file("a.txt")), NO_ERROR);
    ASSERT_EQ(lyrics.load(dir.file("b.txt")), NO_ERROR);
    EXPECT_EQ(lyrics.count(), 3);
    for (const char* expected : {"one\n", "two\n", "three\n"}) {
        ASSERT_NE(lyrics.current(), nullptr) << expected;
        EXPECT_EQ(*lyrics.current(), expected);
        lyrics.advance();
    }
    EXPECT_EQ(lyrics.current(), nullptr);
    lyrics.advance();
    EXPECT_EQ(lyrics.current(), nullptr);
}

// A failed load reports its status and leaves the entries loaded before it in place.
TEST(LyricsList, ReportsAFileThatCannotBeOpened) {
    TempDir dir;
    test::writeFile(dir.file("a.txt"), "one\n");
    LyricsList lyrics;
    ASSERT_EQ(lyrics.load(dir.file("a.txt")), NO_ERROR);
    EXPECT_EQ(lyrics.load(dir.file("missing.txt")), FILE_CANNOT_OPEN);
    EXPECT_EQ(lyrics.entries(), Entries{"one\n"});
}

}  // namespace
}  // namespace stavix
