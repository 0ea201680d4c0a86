/*
 * Turns the words of a command line into settings and file names, and prints the banner, usage and
 * license texts. Words are first divided by their leading "-"; the option words then change a
 * Settings object that already holds defaults or positional values, which is why they must be
 * applied last. The name functions work on strings alone and share one rule for where an extension
 * begins, except those for finished output names, which look for the dot themselves.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "base/Format.h"
#include "base/BuildInfo.h"
#include "writer/LyricsList.h"

namespace stavix {

// Only the first character decides, so a lone "-" and a negative number such as "-3" land among
// the options, and an empty word among the positionals.
CommandWords divideWords(const std::vector<std::string>& words) {
    CommandWords divided;
    for (const std::string& word : words) {
        if (!word.empty() && word[0] == '-') {
            divided.options.push_back(word);
        } else {
            divided.positionals.push_back(word);
        }
    }
    return divided;
}

// Skips leading white space, takes one optional sign and reads digits up to the first other
// character: "12x" gives 12, "x" gives 0 and "-7" gives -7. Nothing tells the caller that text was
// left over.
std::int32_t parseNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at 2^32 keeps the next multiplication by ten far inside 64 bits, yet
        // stays outside the 32-bit range, so the checks below still saturate: "99999999999" ends
        // as 2147483647, and with a minus sign as -2147483648.
        if (value > std::int64_t{1} << 32) value = std::int64_t{1} << 32;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Negative counts become 0, the same as text without digits, so "--jobs=-2" and "--jobs=x" both
// mean the default.
std::int32_t parseJobs(const std::string& text) { return std::max(parseNumber(text), 0); }

namespace {

bool startsWith(const std::string& word, const char* prefix) { return word.rfind(prefix, 0) == 0; }

// The position of the extension's ".", if it lies after the last directory separator.
std::size_t extensionDot(const std::string& word) {
    const std::size_t dot = word.rfind('.');
    if (dot == std::string::npos) return std::string::npos;
    // Both kinds of slash count as separators. In "a.b/song" the dot at 1 lies before the slash at
    // 3, so it belongs to the folder and the name has no extension.
    const std::size_t separator = word.find_last_of("\\/");
    if (separator != std::string::npos && dot < separator) return std::string::npos;
    return dot;
}

}  // namespace

// Any extension is kept, not just ".mid": "song.midi" stays, while "a.b/song" becomes
// "a.b/song.mid".
std::string deriveInputName(const std::string& word) {
    return extensionDot(word) == std::string::npos ? word + ".mid" : word;
}

// Without an extension the position is npos, which substr takes as the whole word, so "song" and
// "song.mid" both give "song.pmx" for "pmx".
std::string deriveOutputName(const std::string& word, const std::string& extension) {
    return word.substr(0, extensionDot(word)) + "." + extension;
}

// The extension goes first and the folder second; "a.b/song.mid" becomes "a.b/song" and then
// "song".
std::string deriveStem(const std::string& word) {
    const std::string name = word.substr(0, extensionDot(word));
    const std::size_t separator = name.find_last_of("\\/");
    return separator == std::string::npos ? name : name.substr(separator + 1);
}

std::string pmxabFileName(const std::string& outputName) {
    const std::size_t dot = outputName.rfind('.');
    const std::size_t slash = outputName.find_last_of('/');
    const std::size_t stemStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot before the stem is part of a folder name, so such a name comes back unchanged, like
    // one whose stem is within the limit.
    if (dot == std::string::npos || dot < stemStart || dot - stemStart <= PMXAB_NAME_MAX) return outputName;
    // Three characters are held back for a part suffix such as "-99": a stem of 50 is cut to 40,
    // and 40 + 3 meets the limit of 43. The loop then drops punctuation and blanks left at the
    // cut, but keeps at least one character of the stem.
    std::size_t end = stemStart + PMXAB_NAME_MAX - 3;
    while (end > stemStart + 1 && std::string_view("-_. ").find(outputName[end - 1]) != std::string_view::npos) --end;
    return outputName.substr(0, end) + outputName.substr(dot);
}

// The name must contain a dot, as those from deriveOutputName do: without one the second substr
// would start at npos and throw std::out_of_range.
std::string partName(const std::string& outputName, std::size_t number) {
    const std::size_t dot = outputName.rfind('.');
    return outputName.substr(0, dot) + "-" + std::to_string(number) + outputName.substr(dot);
}

// Each word is held against every test, with no else between them, so a new option must not begin
// with the prefix of another. A word that matches nothing is passed over without a message. The
// numbers given to substr are the lengths of the prefixes and must change with them.
Status applyOptions(const std::vector<std::string>& options, Settings& settings, LyricsList& lyrics,
                    std::ostream& console) {
    for (const std::string& word : options) {
        if (word == "-m" || word == "--mtx") settings.mtxMode = true;
        if (startsWith(word, "--start-measure=")) settings.startMeasure = parseNumber(word.substr(16));
        // Long options cannot match here, since their second character is "-" and not "s". "-s5"
        // gives 5, and a bare "-s" gives 0.
        if (startsWith(word, "-s")) settings.startMeasure = parseNumber(word.substr(2));
        if (startsWith(word, "--end-measure=")) settings.endMeasure = parseNumber(word.substr(14));
        if (startsWith(word, "-e")) settings.endMeasure = parseNumber(word.substr(2));
        if (startsWith(word, "--mtxlyr=")) {
            const std::string name = word.substr(9);
            print(console, "Lyrics filename : %s\n", name.c_str());
            const Status status = lyrics.load(name);
            // A failed load ends the run through the words: settings made so far stay, but later
            // words and the --score block are not applied.
            if (status != NO_ERROR) return status;
        }
        if (startsWith(word, "--mtxstyle=")) {
            settings.mtxStyle = word.substr(11);
            print(console, "M-Tx Style : %s\n", settings.mtxStyle->c_str());
        }
        if (startsWith(word, "--nonumtie")) settings.numberedTies = 0;
        if (startsWith(word, "--jobs=")) settings.jobs = parseJobs(word.substr(7));
        // Stores an empty list, which differs from no list and also replaces a grid named by an
        // earlier word.
        if (word == "--quantize") settings.quantize.emplace();
        // A grid that cannot be read leaves the word matching nothing.
        if (startsWith(word, "--quantize=")) {
            std::optional<std::vector<QuantizeGrid>> grids = parseQuantizeGrids(word.substr(11));
            if (grids) settings.quantize = std::move(grids);
        }
        if (word == "--track-keys") settings.trackKeys = true;
        if (word == "--score") settings.score = true;
        if (word == "--drums") settings.drums = true;
        if (word == "--trim-overlaps") settings.trimOverlaps = true;
        if (word == "--midi-lyrics") settings.midiLyrics = true;
        if (word == "--swing") settings.swing = true;
        if (word == "--voices") settings.voices = true;
    }
    // A score to print quantizes on the grids chosen from the music (unless a grid is given) and takes the keys of a staff track.
    if (settings.score) {
        // Running after the loop makes the place of --score among the words irrelevant: "--score
        // --quantize=16" and the reverse order both keep the grid of 16. The drums setting is left
        // alone, as it is a choice within a score.
        if (!settings.quantize) settings.quantize.emplace();
        settings.trackKeys = true;
        settings.trimOverlaps = true;
        settings.midiLyrics = true;
        settings.swing = true;
        settings.voices = true;
    }
    return NO_ERROR;
}

void printBanner(std::ostream& console) {
    print(console, "This is stavix, version 0.0.0 <%s %s>\n\n", buildDate(), buildTime());
}

// Each text is itself a format string for print, so a percent sign added here must be doubled. The
// defaults named in the text are set elsewhere and have to be kept in step by hand.
void printUsage(std::ostream& console) {
    print(console, "  usage: stavix filename[.mid] [start-measure [end-measure] ] [options]\n");
    print(console, "\n");
    print(console, "  options:\n");
    print(console, "    -h, --help : show this usage\n");
    print(console, "    -sx, --start-measure=x (x is integer) : set start measure to x\n");
    print(console, "    -ex, --end-measure=x (x is integer) : set end measure to x\n");
    print(console, "    -m, --mtx : M-Tx output format (default is PMX output format)\n");
    print(console, "    --mtxlyr=lyrics.txt : specify M-Tx lyrics import file as lyrics.txt\n");
    print(console, "    -L, --license : show license\n");
    print(console, "    --jobs=n : convert the tracks on n threads (1: one after the other; default: one per core)\n");
    print(console, "    --quantize[=GRID] : snap notes to GRID, e.g. 16 or 16,8t (default: per beat)\n");
    print(console, "    --track-keys : keys from the first staff track when the conductor has none\n");
    print(console, "    --score : a score to print: quantized, drum tracks left out, names and layout for the page\n");
    print(console, "    --drums : with --score, keep drum tracks (channel 10) as pitched notes\n");
    print(console, "    --trim-overlaps : end a note that sounds a little into the next onset, or stops a little before it, there (part of --score)\n");
    print(console, "    --midi-lyrics : with -m, the lyrics of the MIDI file under their notes (part of --score)\n");
    print(console, "    --swing : write swung eighths straight, under a \"Swing\" mark (part of --score)\n");
    print(console, "    --voices : a held note and a moving line of a track as two voices of its staff (part of --score)\n");
}

void printLicense(std::ostream& console) {
    print(console, "stavix is free software, distributed under the MIT License.\n");
    print(console, "Permission is hereby granted, free of charge, to any person obtaining a copy\n");
    print(console, "of this software, to deal in it without restriction, provided that the\n");
    print(console, "copyright notice and this permission notice are included in all copies.\n");
    print(console, "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND.\n");
}

}  // namespace stavix
