/*
 * Runs one conversion on the command line, with progress on standard output, and passes a nonzero
 * status to emergencyStop.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/Driver.h"
#include "base/Status.h"

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv, argv + argc);
    const stavix::Status status = stavix::runConversion(words, std::cout, std::cerr);
    if (status != stavix::NO_ERROR) stavix::emergencyStop(status);
    return 0;
}
