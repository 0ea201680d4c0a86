#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "base/Status.h"
#include "track/Quantizer.h"

namespace stavix {

class LyricsList;

/** Settings of one run, with their defaults. */
struct Settings {
    std::int32_t startMeasure = 1;
    std::int32_t endMeasure = 2147483647;
    bool mtxMode = false;
    std::int32_t numberedTies = 1;
    std::optional<std::string> mtxStyle;
    /** Threads that segment the tracks and build their texts; 0: one per core. */
    std::int32_t jobs = 0;
    // Grids of the quantizer; none: no quantizing; empty: the grids chosen from the music.
    std::optional<std::vector<QuantizeGrid>> quantize;
    // Without key signatures in the conductor track, those of the first staff track that has some.
    bool trackKeys = false;
    // A printable score: --quantize and --track-keys, and the score stages that prepare the tracks and the layout.
    bool score = false;
    // Overlaps that are playing, not music, taken out of the notes (after quantizing).
    bool trimOverlaps = false;
    // With -m and no lyrics file, the lyric events of the MIDI file as the lyrics.
    bool midiLyrics = false;
    // With --score, drum tracks (notes on channel 10) are kept, as pitched notes.
    bool drums = false;
    // A piece played with swung eighths is written in straight ones under a "Swing" mark.
    bool swing = false;
    // A held note and a moving line of one track written as two voices of its staff, where that saves ties.
    bool voices = false;
};

/** The words of a command line: those that begin with "-" and the others, each in order. */
struct CommandWords {
    std::vector<std::string> options;
    std::vector<std::string> positionals;
};

CommandWords divideWords(const std::vector<std::string>& words);

/** A decimal number as the command line gives it; no digits counts as 0, overflow saturates. */
std::int32_t parseNumber(const std::string& text);

/** The input file: ".mid" is appended when the name has no extension. */
std::string deriveInputName(const std::string& word);
/** The output file: the word's extension replaced by `extension`. */
std::string deriveOutputName(const std::string& word, const std::string& extension);
/** The file's name without its folders and its extension. */
std::string deriveStem(const std::string& word);

/**
 * pmxab takes a file name of at most 43 characters before its ".pmx" (it
 * cuts a longer one and then finds no file).
 */
inline constexpr std::size_t PMXAB_NAME_MAX = 43;
/**
 * A score's output file whose name pmxab can open, its parts' names too
 * ("-99" after the stem): a longer stem is cut, the folder kept.
 */
std::string pmxabFileName(const std::string& outputName);
/** The name of part `number` of the output: "song-2.pmx" for "song.pmx". */
std::string partName(const std::string& outputName, std::size_t number);

/** The thread count of a "--jobs=" word or the environment: 0 (the default) unless a number of at least 1. */
std::int32_t parseJobs(const std::string& text);

/**
 * Applies the option words in order, after the positional numbers, so an
 * option overrides a positional measure and the later of two options wins;
 * --score then sets the options it stands for. A lyrics file named is loaded
 * into `lyrics`, and its name and a style named are printed on the console.
 */
[[nodiscard]] Status applyOptions(const std::vector<std::string>& options, Settings& settings, LyricsList& lyrics,
                                  std::ostream& console);

void printBanner(std::ostream& console);
void printUsage(std::ostream& console);
void printLicense(std::ostream& console);

}  // namespace stavix
