/*
 * Checks how arbitrary name and title bytes become TeX text that prints the same characters, and
 * how wide that text sets. The raw string goes either straight to a finished line for PMX, for
 * M-Tx or for the title, or through `pieces`, whose list `width` measures and `shortened` cuts
 * down to a given width. Two kinds of limit are covered: lengths counted in characters of TeX
 * source, and widths counted in what the font prints. The tests share no state and most walk a
 * table, where a failure names its row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "writer/TexText.h"

namespace stavix {
namespace {

TEST(TexText, WritesEveryNameSoThatTexPrintsItsCharacters) {
    // The two expected forms part only over blanks, empty results and length: M-Tx takes `~` for
    // an inner blank, drops the outer ones and needs `~` where nothing is left.
    struct Case {
        const char* what;
        std::string name;
        std::string pmx;
        std::string mtx;
    };
    const std::string hundred(100, 'x');
    const auto backslashes = [](std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) out += "$\\backslash$";
        return out;
    };
    // The braces in `{\char94}2` end the character number; without them TeX would read on into the
    // digit and take 942.
    const Case cases[] = {
        {"plain", "Violin", "Violin", "Violin"},
        {"a control word", "\\new:Violin", "$\\backslash$new:Violin", "$\\backslash$new:Violin"},
        {"a lone backslash", "\\", "$\\backslash$", "$\\backslash$"},
        {"a parameter", "#1", "\\#1", "\\#1"},
        {"subscript", "Staff_cello:", "Staff\\_cello:", "Staff\\_cello:"},
        {"comment", "50% Piano", "50\\% Piano", "50\\%~Piano"},
        {"alignment", "R&B", "R\\&B", "R\\&B"},
        {"math shift", "$5", "\\$5", "\\$5"},
        {"braces", "{x}", "$\\{$x$\\}$", "$\\{$x$\\}$"},
        {"superscript before a digit", "a^2", "a{\\char94}2", "a{\\char94}2"},
        {"active tie", "~x", "{\\char126}x", "{\\char126}x"},
        {"signs the roman font lacks", "<a|b>", "$<$a$|$b$>$", "$<$a$|$b$>$"},
        {"UTF-8", "Caf\xC3\xA9 \xC3\x9C", "Caf\\'e \\\"U", "Caf\\'e~\\\"U"},
        {"Latin-1", "Caf\xE9 Gro\xDF", "Caf\\'e Gro{\\ss}", "Caf\\'e~Gro{\\ss}"},
        {"malformed UTF-8 read as Latin-1", "\xC3(", "\\~A(", "\\~A("},
        {"Windows quotes and dashes", "Rock\x92n \x96 Roll", "Rock'n -- Roll", "Rock'n~--~Roll"},
        {"UTF-8 quotes", "\xE2\x80\x9CHi\xE2\x80\x9D", "``Hi''", "``Hi''"},
        {"a character without a TeX form", "\xE6\x97\xA5", "?", "?"},
        {"control characters", "Piano\r\x7F", "Piano", "Piano"},
        {"a tab is a blank", "Piano\tR", "Piano R", "Piano~R"},
        {"blanks around the name", " Piano R ", " Piano R ", "Piano~R"},
        {"empty", "", "", "~"},
        {"nothing printable", "\x01\x02", "", "~"},
        // pmxab cuts a plain name itself; prepmx may crash on more than 40 characters.
        {"very long", hundred, hundred, std::string(TexText::MTX_NAME_MAX, 'x')},
        // Escaped forms are never cut inside: 6 of 12 characters fit in 79, 3 in 40.
        {"very long, escaped", std::string(50, '\\'), backslashes(6), backslashes(3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TexText::pmxName(c.name), c.pmx) << c.what;
        EXPECT_EQ(TexText::mtxName(c.name), c.mtx) << c.what;
        // The limit counts TeX source, not printed characters: three backslashes take 36 of the
        // 40, and a fourth would make 48.
        EXPECT_LE(TexText::mtxName(c.name).size(), TexText::MTX_NAME_MAX) << c.what;
        // M-Tx separates the names on its `Name:` line by blanks, so a blank inside one would
        // shift the names after it.
        EXPECT_EQ(TexText::mtxName(c.name).find(' '), std::string::npos) << c.what;
    }
}

TEST(TexText, KeepsTheTitleLineWithinWhatPmxabWritesWhole) {
    struct Case {
        std::string title;
        std::string expected;
    } const cases[] = {
        {"Sonatina in G", "Sonatina in G"},
        {"Op. 3 \\ #2 & 50%", "Op. 3 $\\backslash$ \\#2 \\& 50\\%"},
        {std::string(200, 'T'), std::string(TexText::TITLE_MAX, 'T')},
        // 110 characters, then a backslash form that would end past the limit.
        {std::string(110, 'T').append(1, '\\'), std::string(110, 'T')},
        {"", ""},
    };
    // Unlike an M-Tx name, a title keeps its blanks and may be empty. In the 110-letter row the 12
    // characters of the backslash form are dropped whole, since a part of it would leave math mode
    // open.
    for (const Case& c : cases) EXPECT_EQ(TexText::title(c.title), c.expected) << c.title;
}

// Whole words go first, from the end, but a closing number such as `III` or `12` stays and the
// word before it gives way. A word that must be cut itself ends in a period, which needs room too:
// in `Violin I` the dropped `lin` frees 1112, `. I` takes 972, and keeping the `l` would need
// 1250.
TEST(TexText, ShortensANameToItsWordsThatFit) {
    const auto text = [](const std::vector<TexText::Piece>& pieces) {
        std::string out;
        for (const TexText::Piece& piece : pieces) out += piece.tex;
        return out;
    };
    // Limits come from the measuring code itself, so a row can sit exactly on the edge: the full
    // width must still fit, and one unit less must force a cut.
    const auto widthOf = [](const char* name) { return TexText::width(TexText::pieces(name)); };
    struct Case {
        const char* name;
        std::int64_t maxWidth;
        const char* expected;
    } const cases[] = {
        {"Acoustic Grand Piano", widthOf("Acoustic Grand Piano"), "Acoustic Grand Piano"},
        {"Acoustic Grand Piano", widthOf("Acoustic Grand Piano") - 1, "Acoustic Grand"},
        {"Acoustic Grand Piano", widthOf("Acoustic Gran"), "Acoustic"},
        {"  Flute  ", widthOf("Flute"), "Flute"},
        {"Contrabassoon", widthOf("Contra."), "Contra."},
        {"Contrabassoon", widthOf("Contra.") - 1, "Contr."},
        {"Caf\xC3\xA9 Concert", widthOf("Cafe Concer"), "Caf\\'e"},
        {"Bright Acoustic Piano III", widthOf("Bright Acoustic Piano"), "Bright Acoustic III"},
        {"Horn 12", widthOf("Hor 12"), "Ho. 12"},
        {"Violin I", widthOf("Violin"), "Vio. I"},
    };
    for (const Case& c : cases) {
        const std::vector<TexText::Piece> shortened = TexText::shortened(TexText::pieces(c.name), c.maxWidth);
        EXPECT_EQ(text(shortened), c.expected) << c.name << " in " << c.maxWidth;
        EXPECT_LE(TexText::width(shortened), c.maxWidth) << c.name;
    }
}

TEST(TexText, ReadsAHugeNameOnlySoFarAsAnyLineCarriesIt) {
    // A name of a megabyte, in UTF-8: its first characters, none cut inside its bytes.
    std::string huge;
    for (int i = 0; i < 500000; ++i) huge += "\xC3\xA9";
    const std::vector<TexText::Piece> pieces = TexText::pieces(huge);
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(pieces.empty());
    EXPECT_LE(pieces.size(), 4096u);
    // A character split between its two bytes would show here, because a lone 0xC3 reads as
    // Latin-1 and gives `\~A`.
    for (const TexText::Piece& piece : pieces) ASSERT_EQ(piece.tex, "\\'e");
    EXPECT_EQ(TexText::mtxName(huge).size(), 39u);  // 13 of 3 characters in 40
    // 26 forms of 3 characters; a 27th would make 81, past the 79 that a PMX name may take.
    EXPECT_EQ(TexText::pmxName(huge).size(), 78u);
}

TEST(TexText, MeasuresWhatTheRomanFontPrints) {
    // cmr10: n 0.556 em, M 0.917, i 0.278; an accented letter as wide as its letter.
    EXPECT_EQ(TexText::width(TexText::pieces("nMi")), 556 + 917 + 278);
    // The form `\'e` is three characters of source, yet only the printed letter counts.
    EXPECT_EQ(TexText::width(TexText::pieces("\xC3\xA9")), TexText::width(TexText::pieces("e")));
    // Widths are thousandths of an em, and the blank between the letters counts with 333.
    EXPECT_EQ(TexText::width(TexText::pieces("a b")), 500 + 333 + 556);
    EXPECT_EQ(TexText::width(TexText::pieces("")), 0);
}

}  // namespace
}  // namespace stavix
