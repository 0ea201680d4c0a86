#pragma once

#include <cstdint>
#include <iosfwd>

namespace stavix {

/** Result of every reading and converting operation; 0 is success. Also the exit status. */
using Status = std::int32_t;

inline constexpr Status NO_ERROR = 0;
inline constexpr Status FILE_CANNOT_OPEN = 1;
inline constexpr Status FILE_CANNOT_CLOSE = 2;
inline constexpr Status FILE_READ_ERROR = 3;
inline constexpr Status SMF_NOT_SMF = 4;
inline constexpr Status SMF_FORMAT_UNSUPPORTED = 5;
inline constexpr Status TRACKBUFFER_OVERRUN = 6;
inline constexpr Status TRACKBUFFER_UNDERRUN = 7;
inline constexpr Status FILE_CANNOT_OPEN_WRITE = 8;
inline constexpr Status NOTEQUEUE_OVERRUN = 9;
inline constexpr Status NOTEQUEUE_FULL = 10;
inline constexpr Status SMF_CONDUCTOR_ONLY = 11;
inline constexpr Status OUT_OF_MEMORY = 255;

/** The message of a code; "unknown error" for codes outside the table (0 included). */
const char* statusMessage(Status code);

/** Prints "emergency stopped; code=N (message)\n" to the console. */
void printStopMessage(std::ostream& console, Status code);

/** Prints the stop message on standard output and ends the process with the code. */
[[noreturn]] void emergencyStop(Status code);

}  // namespace stavix
