/*
 * Maps status codes to their messages and reports a stop to the user. emergencyStop prints through
 * printStopMessage to standard output and then ends the process, while a caller that wants to go
 * on or use another stream can call printStopMessage itself.
 */
#include "base/Status.h"

#include <cstdlib>
#include <iostream>

#include "base/Format.h"

namespace stavix {

const char* statusMessage(Status code) {
    switch (code) {
        case FILE_CANNOT_OPEN: return "can't open";
        case FILE_CANNOT_CLOSE: return "can't close";
        case FILE_READ_ERROR: return "read error";
        case SMF_NOT_SMF: return "this file is not a SMF";
        case SMF_FORMAT_UNSUPPORTED: return "only format 1 SMF is supported";
        case TRACKBUFFER_OVERRUN: return "buffer overrun";
        case TRACKBUFFER_UNDERRUN: return "buffer underrun";
        case FILE_CANNOT_OPEN_WRITE: return "can't open (write)";
        case NOTEQUEUE_OVERRUN: return "buffer overrun (NOTEQUEUE_OVERRUN)";
        case NOTEQUEUE_FULL: return "buffer overrun (NOTEQUEUE_FULL)";
        case SMF_CONDUCTOR_ONLY: return "This SMF contains only a conductor track";
        case OUT_OF_MEMORY: return "not enough memory";
        default: return "unknown error";
    }
}

void printStopMessage(std::ostream& console, Status code) {
    print(console, "emergency stopped; code=%d ", code);
    print(console, "(%s)\n", statusMessage(code));
}

void emergencyStop(Status code) {
    printStopMessage(std::cout, code);
    std::cout.flush();
    // std::exit runs the destructors of static objects but not those of locals in the calling
    // functions, so cleanup that rests on a local object does not happen. The codes go up to 255,
    // which still fits the eight bits a POSIX parent sees.
    std::exit(code);
}

}  // namespace stavix
