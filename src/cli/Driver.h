#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "base/Status.h"

namespace stavix {

/**
 * One whole run of the program on a command line (word 0 is the program's
 * path): prints the progress on `console` and returns the status with which
 * the process is to end. A nonzero status has not been reported yet: the
 * caller prints its stop message (see emergencyStop).
 */
[[nodiscard]] Status runConversion(const std::vector<std::string>& words, std::ostream& console);

/**
 * The same run, which also prints on `warnings`, after the run, a line when the
 * written file exceeds what the typesetter reads.
 */
[[nodiscard]] Status runConversion(const std::vector<std::string>& words, std::ostream& console,
                                   std::ostream& warnings);

}  // namespace stavix
