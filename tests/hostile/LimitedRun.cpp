/*
 * Forks the test process, sets resource limits in the child and runs one conversion there, so that
 * a crash or a runaway ends the child and not the test. The limits are set after the fork because
 * they would otherwise bind the test program too. The child hands back nothing but its exit
 * status. The parent waits for it and turns the wait status and the kernel's usage figures into a
 * ChildOutcome.
 */
#include "hostile/LimitedRun.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "cli/Driver.h"

#if defined(__SANITIZE_ADDRESS__)
#define STAVIX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STAVIX_TEST_ASAN 1
#endif
#endif

namespace stavix::test {

namespace {

class DiscardBuffer : public std::streambuf {
protected:
    // not_eof never yields eof, so a single character written counts as accepted and the stream
    // stays good.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The hard limit lies a little above the soft one, so that a child over its
// CPU time gets SIGXCPU first, which names the cause.
void limit(int resource, rlim_t value, rlim_t hard) {
    const rlimit r{value, hard};
    // A child that cannot set a limit ends with 250 instead of converting unbounded.
    if (::setrlimit(resource, &r) != 0) ::_exit(250);
}

}  // namespace

bool sanitizedBuild() {
#ifdef STAVIX_TEST_ASAN
    return true;
#else
    return false;
#endif
}

std::string ChildOutcome::describe() const {
    std::ostringstream out;
    if (exited) {
        out << "exit status " << exitStatus;
    } else {
        out << "killed by signal " << signal << " (" << strsignal(signal) << ")";
    }
    out << ", " << cpuSeconds << " s CPU, peak " << maxRssKb / 1024 << " MB resident";
    return out.str();
}

ChildOutcome convertInChild(const std::vector<std::string>& words, const Limits& limits) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        limit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 2);
        // rlim_t widens the megabytes before the shift to bytes: 512 becomes 536,870,912.
        if (!sanitizedBuild())
            limit(RLIMIT_AS, rlim_t{limits.addressSpaceMb} << 20, rlim_t{limits.addressSpaceMb} << 20);
        DiscardBuffer discard;
        std::ostream console(&discard);
        // _exit then skips exit handlers and stdio buffers inherited from the parent, whose
        // pending output would otherwise appear twice.
        const Status status = runConversion(words, console);
        ::_exit(status);
    }
    ChildOutcome outcome;
    // After a failed fork or wait the defaults stay, so exited is false and no expected status
    // matches.
    if (pid < 0) return outcome;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return outcome;
    outcome.exited = WIFEXITED(status);
    outcome.exitStatus = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.maxRssKb = usage.ru_maxrss;
    outcome.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return outcome;
}

}  // namespace stavix::test
