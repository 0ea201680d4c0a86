#pragma once

// Runs a conversion in a child process under resource limits: a CPU-time
// limit always, and an address-space limit where the build has no sanitizers
// (their shadow memory needs terabytes of address space). The bounds are
// enforced by the kernel, not measured by a clock in the test.

#include <string>
#include <vector>

namespace stavix::test {

struct Limits {
    unsigned cpuSeconds = 10;       // RLIMIT_CPU of the child
    unsigned addressSpaceMb = 512;  // RLIMIT_AS of the child, in builds without sanitizers
};

struct ChildOutcome {
    bool exited = false;    // ended by a normal exit, not a signal
    int exitStatus = -1;    // its status (the conversion's Status) when exited
    int signal = 0;         // the signal that ended it otherwise (SIGXCPU: over the CPU limit)
    long maxRssKb = 0;      // the child's peak resident memory
    double cpuSeconds = 0;  // user and system time the child used

    [[nodiscard]] std::string describe() const;
};

/** Whether this build runs with address sanitizer (and so without an address-space limit). */
bool sanitizedBuild();

/** A CPU bound in seconds, four times as long in a sanitizer build, which runs that much slower. */
inline unsigned cpuBound(unsigned seconds) {
    return sanitizedBuild() ? 4 * seconds : seconds;
}

/**
 * Converts with `runConversion(words)` in a child process under `limits`,
 * the console discarded, and reports how the child ended.
 */
ChildOutcome convertInChild(const std::vector<std::string>& words, const Limits& limits);

}  // namespace stavix::test
