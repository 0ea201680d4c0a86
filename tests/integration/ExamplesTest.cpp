// The bundled examples cannot go stale: every generated MIDI file is what
// tools/make_examples writes, and every committed conversion is what the
// current stavix makes of it (`make examples` rewrites them all). The real
// files beside them (the tutorial's) are the corpus's own, typeset there.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "integration/Pieces.h"
#include "integration/Typeset.h"
#include "support/TestFiles.h"

namespace stavix {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string examplePath(const std::string& file) {
    return std::string(STAVIX_EXAMPLES) + "/" + file;
}

// The names serve both as parameters and as GoogleTest case names, so they must be unique and made
// of letters, digits and underscores.
std::vector<std::string> exampleNames() {
    std::vector<std::string> names;
    for (const test::Piece& p : test::examplePieces()) names.push_back(p.name);
    return names;
}

// Tests carry only the name and look the piece up here. An unknown name gives an empty piece,
// which does not arise as long as the parameters come from exampleNames.
test::Piece examplePiece(const std::string& name) {
    for (test::Piece& p : test::examplePieces())
        if (p.name == name) return std::move(p);
    return test::Piece{};
}

class Example : public testing::TestWithParam<std::string> {};

TEST_P(Example, CommittedFilesAreWhatTheGeneratorAndStavixWrite) {
    const test::Piece piece = examplePiece(GetParam());
    const std::string stem = piece.name;
    const std::vector<std::uint8_t> bytes = piece.smf.bytes();
    // An assertion, because all that follows converts this committed file: if it were stale,
    // differences in the conversions would say nothing about the converter.
    ASSERT_EQ(test::readFile(examplePath(stem + ".mid")), std::string(bytes.begin(), bytes.end()))
        << "examples/" << stem << ".mid is not what tools/make_examples writes; run make examples";

    TempDir dir;
    // The conversion works on a copy, so its output lands in the temporary folder and the
    // committed files stay as they are to be compared with.
    fs::copy_file(examplePath(stem + ".mid"), dir.path() / (stem + ".mid"));
    const test::Conversion pmx = test::convert(dir, stem, piece.exampleOptions);
    ASSERT_EQ(pmx.status, 0) << pmx.console;
    EXPECT_EQ(test::readFile(examplePath(stem + ".pmx")), test::readFile(dir.file(stem + ".pmx")))
        << "examples/" << stem << ".pmx is stale; run make examples";

    std::vector<std::string> mtxArguments = piece.exampleOptions;
    mtxArguments.push_back("-m");
    if (!piece.lyrics.empty()) {
        const std::string lyricsFile = stem + "-lyrics.txt";
        EXPECT_EQ(test::readFile(examplePath(lyricsFile)), piece.lyrics) << "examples/" << lyricsFile << " is stale";
        // The option names the lyrics without a folder, so the file is copied beside the MIDI
        // file.
        fs::copy_file(examplePath(lyricsFile), dir.path() / lyricsFile);
        mtxArguments.push_back("--mtxlyr=" + lyricsFile);
    }
    if (piece.exampleMtx) {
        const test::Conversion mtx = test::convert(dir, stem, mtxArguments);
        ASSERT_EQ(mtx.status, 0) << mtx.console;
        // The build date is masked on both sides; otherwise a build on another day would make
        // every committed M-Tx file look stale.
        EXPECT_EQ(test::maskBuildDate(test::readFile(examplePath(stem + ".mtx"))),
                  test::maskBuildDate(test::readFile(dir.file(stem + ".mtx"))))
            << "examples/" << stem << ".mtx is stale; run make examples";
    } else {
        // A leftover M-Tx file would never be rewritten, so its mere presence counts as a failure.
        EXPECT_FALSE(fs::exists(examplePath(stem + ".mtx")))
            << "examples/" << stem << ".mtx is not made by make examples";
    }

    // The skip comes after the comparisons, so those are made even where no typesetter is
    // installed.
    if (!test::haveTypesetter(piece.exampleMtx)) GTEST_SKIP() << "pmxab or prepmx not installed: examples not typeset";
    // An empty string means that the typesetter accepted the file; otherwise the text appears in
    // the failure.
    EXPECT_EQ(test::typesetRejection(dir, stem, false), "") << "examples/" << stem << ".pmx";
    if (piece.exampleMtx) {
        EXPECT_EQ(test::typesetRejection(dir, stem, true), "") << "examples/" << stem << ".mtx";
    }
}

INSTANTIATE_TEST_SUITE_P(Bundled, Example, testing::ValuesIn(exampleNames()),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace stavix
