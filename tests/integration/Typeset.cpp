#include "integration/Typeset.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace stavix::test {

namespace {

// The first line that names an error, with the input line that pmxab
// quotes after it; failing that, the first line of a known kind of
// complaint, or the last line that is not blank.
std::string firstComplaint(const std::string& output) {
    std::istringstream in(output);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        if (l.find_first_not_of(" \t\r") != std::string::npos)
            lines.push_back(
                l.substr(l.find_first_not_of(' '), l.find_last_not_of(" \t\r") + 1 - l.find_first_not_of(' ')));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("ERROR") == std::string::npos) continue;
        // pmxab marks the place with a "v" line above the quoted input line.
        std::size_t quoted = i + 1;
        if (quoted < lines.size() && lines[quoted] == "v") ++quoted;
        return quoted < lines.size() ? lines[i] + " | " + lines[quoted] : lines[i];
    }
    const char* kinds[] = {"invalid", "Too many", "Probable", "Cannot", "rror", "abort"};
    for (const std::string& l : lines)
        for (const char* k : kinds)
            if (l.find(k) != std::string::npos) return l;
    return lines.empty() ? std::string("(no message)") : lines.back();
}

std::string inDir(const TempDir& dir) {
    return "cd '" + dir.path().string() + "' && ";
}

}  // namespace

Conversion convert(const TempDir& dir, const std::string& stem, const std::vector<std::string>& arguments) {
    std::string commandLine = inDir(dir) + "'" STAVIX_BINARY "' " + stem;
    for (const std::string& a : arguments) commandLine += " '" + a + "'";
    Conversion c;
    c.status = runCommand(commandLine + " > stavix.out 2>&1 < /dev/null");
    c.console = readFile(dir.file("stavix.out"));
    return c;
}

bool haveTypesetter(bool mtx) {
    return haveProgram("pmxab") && (!mtx || haveProgram("prepmx"));
}

std::string typesetRejection(const TempDir& dir, const std::string& stem, bool mtx) {
    // prepmx writes a .pmx even when it fails, so its exit status decides.
    if (mtx && runCommand(inDir(dir) + "timeout 300 prepmx " + stem + " > prepmx.out 2>&1 < /dev/null") != 0)
        return "prepmx: " + firstComplaint(readFile(dir.file("prepmx.out")));
    if (runCommand(inDir(dir) + "timeout 300 pmxab " + stem + " > pmxab.out 2>&1 < /dev/null") != 0)
        return "pmxab: " + firstComplaint(readFile(dir.file("pmxab.out")));
    return {};
}

bool haveTex() {
    return haveProgram("musixtex");
}

std::string texRejection(const TempDir& dir, const std::string& stem) {
    const int status =
        runCommand(inDir(dir) + "timeout 300 musixtex -p " + stem + ".tex > musixtex.out 2>&1 < /dev/null");
    // TeX opens each error message with "! ".
    std::istringstream in(readFile(dir.file("musixtex.out")));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("! ", 0) == 0) return "musixtex: " + line;
    if (status != 0) return "musixtex: exit status " + std::to_string(status);
    if (!std::filesystem::exists(dir.file(stem + ".pdf"))) return "musixtex: no " + stem + ".pdf";
    return {};
}

int consoleNumber(const std::string& console, const std::string& label) {
    const std::size_t at = console.find(label);
    return at == std::string::npos ? 0 : std::atoi(console.c_str() + at + label.size());
}

}  // namespace stavix::test
