#include "cli/CommandLine.h"

#include <algorithm>
#include <limits>
#include <ostream>

#include "base/Format.h"
#include "base/BuildInfo.h"

namespace stavix {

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

std::int32_t parseNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::int64_t{1} << 32) value = std::int64_t{1} << 32;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t parseJobs(const std::string& text) { return std::max(parseNumber(text), 0); }

namespace {

// The position of the extension's ".", if it lies after the last directory separator.
std::size_t extensionDot(const std::string& word) {
    const std::size_t dot = word.rfind('.');
    if (dot == std::string::npos) return std::string::npos;
    const std::size_t separator = word.find_last_of("\\/");
    if (separator != std::string::npos && dot < separator) return std::string::npos;
    return dot;
}

}  // namespace

std::string deriveInputName(const std::string& word) {
    return extensionDot(word) == std::string::npos ? word + ".mid" : word;
}

std::string deriveOutputName(const std::string& word, const std::string& extension) {
    return word.substr(0, extensionDot(word)) + "." + extension;
}

std::string deriveStem(const std::string& word) {
    const std::string name = word.substr(0, extensionDot(word));
    const std::size_t separator = name.find_last_of("\\/");
    return separator == std::string::npos ? name : name.substr(separator + 1);
}

void printBanner(std::ostream& console) {
    print(console, "This is stavix, version 0.0.0 <%s %s>\n\n", buildDate(), buildTime());
}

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
    print(console, "    --trim-overlaps : end a note that sounds a little into the next onset there (part of --score)\n");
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
