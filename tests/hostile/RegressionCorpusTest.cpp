// The regression corpus: inputs that once crashed, hung or exhausted the
// converter, each named after the status its conversion must end with
// ("06-meta-past-end.mid" ends with 6), converted as PMX and as M-Tx in a
// child process under resource limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hostile/LimitedRun.h"
#include "support/TestFiles.h"

namespace stavix {
namespace {

using test::cpuBound;
using test::Limits;

std::vector<std::filesystem::path> corpusFiles(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(STAVIX_TEST_DATA) + "/" + folder))
        if (entry.is_regular_file() && entry.path().extension() == ".mid") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void convertEach(const std::string& folder, const Limits& limits) {
    const std::vector<std::filesystem::path> files = corpusFiles(folder);
    ASSERT_FALSE(files.empty()) << "no files in " << folder;
    for (const std::filesystem::path& file : files) {
        const int expected = std::atoi(file.filename().c_str());
        for (const char* mode : {"", "-m"}) {
            test::TempDir dir;
            std::filesystem::copy_file(file, dir.file("in.mid"));
            std::vector<std::string> words{"stavix", dir.file("in.mid")};
            if (*mode != '\0') words.emplace_back(mode);
            const test::ChildOutcome outcome = test::convertInChild(words, limits);
            EXPECT_TRUE(outcome.exited && outcome.exitStatus == expected)
                << file.filename() << " " << mode << ": expected status " << expected << ", got " << outcome.describe();
        }
    }
}

TEST(RegressionCorpus, EveryFileEndsWithItsStatus) {
    convertEach("regression", Limits{cpuBound(5), 512});
}

// Found by fuzzing: pieces whose end-of-track lies very many measures away.
TEST(RegressionCorpusLongPiece, EveryFileEndsWithItsStatus) {
    convertEach("regression/longpiece", Limits{cpuBound(10), 1024});
}

// A note-on that lies 2^31 ticks or more into the file stays at the largest
// tick instead of wrapping to a negative one, so the note before it keeps a
// value that runs forwards: no tail rest reaches back over the whole file to
// be cut into one whole-measure rest per measure of it (once 10,000 "rp"
// tokens in the first measure). The piece is long, but no measure of it takes
// more than a few hundred characters.
TEST(RegressionCorpus, TimesPastTheLargestTickMakeNoFloodOfRests) {
    for (const std::filesystem::path& file : corpusFiles("regression/fixed")) {
        if (file.filename().string().find("wrapped") == std::string::npos) continue;
        test::TempDir dir;
        std::filesystem::copy_file(file, dir.file("in.mid"));
        const test::ChildOutcome outcome =
            test::convertInChild({"stavix", dir.file("in.mid")}, Limits{cpuBound(5), 512});
        ASSERT_TRUE(outcome.exited && outcome.exitStatus == std::atoi(file.filename().c_str()))
            << file.filename() << ": " << outcome.describe();
        const std::string output = test::readFile(dir.file("in.pmx"));
        std::size_t longest = 0;
        for (std::size_t at = 0, next; at < output.size(); at = next + 1) {
            next = output.find("%==========", at + 1);
            if (next == std::string::npos) next = output.size();
            longest = std::max(longest, next - at);
        }
        EXPECT_LT(longest, 500u) << file.filename();
    }
}

// A tuplet group whose next group's value exceeds 2^30 doubles that value in
// 64 bits: no signed overflow, which the sanitizer build would report.
TEST(RegressionCorpus, TupletValuesDoNotOverflow) {
    const std::string file = std::string(STAVIX_TEST_DATA) + "/regression/fixed/00-tuplet-value-overflow.mid";
    for (const char* mode : {"", "-m"}) {
        test::TempDir dir;
        std::filesystem::copy_file(file, dir.file("in.mid"));
        std::vector<std::string> words{"stavix", dir.file("in.mid")};
        if (*mode != '\0') words.emplace_back(mode);
        const test::ChildOutcome outcome = test::convertInChild(words, Limits{cpuBound(5), 512});
        EXPECT_TRUE(outcome.exited && outcome.exitStatus == 0) << mode << ": " << outcome.describe();
    }
}

}  // namespace
}  // namespace stavix
