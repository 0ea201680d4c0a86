#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "base/Status.h"
#include "cli/CommandLine.h"

namespace stavix {

class ScoreWriter;

/**
 * The files that a score is written to: one named after the input (with
 * --score a name that pmxab opens), or, where no single pmxab run takes a
 * --score piece, parts that each typeset alone, their bar numbers continuing
 * those of the piece.
 */
class ScoreOutput {
public:
    /** Writes with `writer`, in the form, style and layout that `settings` ask for. */
    ScoreOutput(ScoreWriter& writer, const Settings& settings) : writer_(writer), settings_(settings) {}

    /**
     * Names the output after the input's word, prints the name on the
     * console and creates the file. A --score name cut for pmxab gets a note
     * on `warnings` (none when null).
     */
    [[nodiscard]] Status open(const std::string& fileWord, std::ostream& console, std::ostream* warnings);
    /** The output file's name (that of the parts with "-1", "-2" ... after the stem). */
    [[nodiscard]] const std::string& name() const { return name_; }

    /**
     * Writes the header and every measure, measures `first` to `last` shown.
     * With --score the layout comes from the staves and the density of the
     * music, and a piece that one pmxab run does not take goes out as parts
     * in place of the file. Every measure from 1 is worked through once, in
     * order, so the console shows what it would without parts.
     */
    [[nodiscard]] Status write(std::int32_t first, std::int32_t last, std::int32_t lastTrackWithNotes,
                               std::ostream& console);

    /** The warning lines of every file written whose text exceeds what the typesetter reads or sets. */
    [[nodiscard]] const std::string& limitWarnings() const { return limitWarnings_; }

private:
    ScoreWriter& writer_;
    const Settings& settings_;
    std::string name_;
    std::string limitWarnings_;
};

}  // namespace stavix
