#pragma once

// Runs stavix and the typesetter on files in a folder, for the typesetter
// suite and the example check.

#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace stavix::test {

struct Conversion {
    int status = -1;      // stavix's exit status
    std::string console;  // its standard output
};

/** Runs stavix in `dir` on `stem` (.mid) with further arguments. */
Conversion convert(const TempDir& dir, const std::string& stem, const std::vector<std::string>& arguments);

/** Whether pmxab (and, for M-Tx, prepmx) can be run here. */
bool haveTypesetter(bool mtx);

/**
 * Typesets `stem`.pmx (or `stem`.mtx through prepmx) in `dir`; returns the
 * typesetter's first complaint, empty when the file is accepted.
 */
std::string typesetRejection(const TempDir& dir, const std::string& stem, bool mtx);

/** Whether musixtex can be run here. */
bool haveTex();

/**
 * Runs `musixtex -p` on `stem`.tex in `dir`, the TeX that pmxab wrote
 * (typesetRejection first); returns TeX's first complaint, or a note that no
 * PDF appeared, empty when `stem`.pdf is written.
 */
std::string texRejection(const TempDir& dir, const std::string& stem);

/** The number after `label` in stavix's console text (0 if absent). */
int consoleNumber(const std::string& console, const std::string& label);

}  // namespace stavix::test
