#pragma once

// Small conversions for the writer tests: a MIDI file built in a temporary
// folder, converted in-process, and the output file and console read back.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Driver.h"
#include "base/Status.h"
#include "support/SmfBuilder.h"
#include "support/TestFiles.h"

namespace stavix::test {

inline constexpr std::uint32_t QUARTER = 960;
inline constexpr std::uint32_t WHOLE = 3840;

struct WriterRun {
    Status status = NO_ERROR;
    std::string output;  // the .pmx or .mtx file
    std::string console;
    std::string warnings;  // what the run prints for standard error
};

/** Notes of one length one after the other from `start`. */
inline void notes(TrackBuilder& track, std::uint32_t start, std::uint32_t length, std::initializer_list<int> keys) {
    std::uint32_t tick = start;
    for (const int key : keys) {
        track.note(tick, key, length);
        tick += length;
    }
}

/** `count` notes of one key and length one after the other from `start`. */
inline void repeatNote(TrackBuilder& track, std::uint32_t start, std::uint32_t length, int key, int count) {
    for (int i = 0; i < count; ++i) track.note(start + static_cast<std::uint32_t>(i) * length, key, length);
}

/** Converts `smf` as dir/song.mid with the given words after the file name. */
inline WriterRun convert(const TempDir& dir, const SmfBuilder& smf, const std::vector<std::string>& words = {}) {
    const std::string input = dir.file("song.mid");
    smf.writeTo(input);
    std::vector<std::string> line{"stavix", input};
    line.insert(line.end(), words.begin(), words.end());
    bool mtx = false;
    for (const std::string& word : words) mtx = mtx || word == "-m" || word == "--mtx";
    std::ostringstream console;
    std::ostringstream warnings;
    WriterRun run;
    run.status = runConversion(line, console, warnings);
    run.console = console.str();
    run.warnings = warnings.str();
    run.output = readFile(dir.file(mtx ? "song.mtx" : "song.pmx"));
    return run;
}

/** The block of measure `midi` (its comment line up to and including the empty line after it). */
inline std::string measureBlock(const std::string& output, int midi) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "(MIDI:%03d)", midi);
    const std::size_t at = output.find(tag);
    if (at == std::string::npos) return {};
    const std::size_t begin = output.rfind('\n', at) + 1;
    const std::size_t end = output.find("\n\n", at);
    return output.substr(begin, end == std::string::npos ? std::string::npos : end + 2 - begin);
}

/** The lines of a text, without their line feeds. */
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace stavix::test
