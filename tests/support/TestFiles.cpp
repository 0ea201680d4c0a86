/*
 * Gives tests scratch directories of their own, whole-file reading and writing, text with its
 * build date masked, and shell commands reduced to their exit code.
 */
#include "support/TestFiles.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace stavix::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    // create_directory() returns false when the directory already exists, perhaps left by an
    // earlier process with the same id, and the next number is tried.
    for (;;) {
        path_ = base / ("stavix-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    if (std::getenv("STAVIX_KEEP_TEMP") != nullptr) return;  // left for inspection
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened and an empty one both give an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << text;
}

std::string maskBuildDate(const std::string& text) {
    static const std::regex date("[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    return std::regex_replace(text, date, "BUILD", std::regex_constants::format_first_only);
}

int runCommand(const std::string& commandLine) {
    const int status = std::system(commandLine.c_str());
    // std::system() returns a wait status, not the exit code. A command ended by a signal has no
    // exit code and gives -1.
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool haveProgram(const std::string& name) {
    return runCommand("command -v " + name + " > /dev/null 2>&1") == 0;
}

}  // namespace stavix::test
