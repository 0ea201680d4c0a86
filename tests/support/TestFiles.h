#pragma once

// Temporary folders and whole-file reads for tests that run conversions.

#include <filesystem>
#include <string>

namespace stavix::test {

/** A fresh folder under the system's temporary folder, removed with the object. */
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

/** Replaces the build date and time in a banner or M-Tx first line by "BUILD". */
std::string maskBuildDate(const std::string& text);

/** Runs a shell command line; returns its exit status (-1 if it did not exit normally). */
int runCommand(const std::string& commandLine);

/** Whether a program is on the PATH. */
bool haveProgram(const std::string& name);

}  // namespace stavix::test
