// Whole-process time and peak memory of stavix on generated pieces, beside
// midi2abc (a converter from MIDI to ABC that reads a file once) on the same
// files as a reference of linear cost; then, on the largest piece, paired
// runs (stavix and midi2abc in turn) with the ratios of wall time, CPU time
// summed over all threads and peak memory, for the default thread count and
// for --jobs=1.
//
//   run_bench STAVIX [RUNS]      (midi2abc is taken from the PATH, if there)

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Workload.h"

namespace {

struct Sample {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of all the process's threads
    long peakKilobytes = 0;
    bool ok = false;
};

// Runs a program with its output discarded; wall time, CPU time and peak
// resident memory. `cpus` > 0 keeps the program on the first that many processors.
Sample runOnce(const std::vector<std::string>& argv, const std::string& dir, int cpus = 0) {
    Sample sample;
    std::fflush(stdout);  // the child must not print what the parent has buffered
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return sample;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (cpus > 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int c = 0; c < cpus; ++c) CPU_SET(c, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(127);
        }
        // The converter's console and its warnings about the typesetter's limits are not the bench's.
        std::FILE* null = std::freopen("/dev/null", "w", stdout);
        std::FILE* nullErr = std::freopen("/dev/null", "w", stderr);
        (void)null;
        (void)nullErr;
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) return sample;
    sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sample.peakKilobytes = usage.ru_maxrss;
    sample.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    sample.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return sample;
}

Sample median(const std::vector<std::string>& argv, const std::string& dir, int runs) {
    std::vector<Sample> samples;
    for (int i = 0; i < runs; ++i) samples.push_back(runOnce(argv, dir));
    std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
    Sample m = samples[samples.size() / 2];
    for (const Sample& s : samples) {
        m.peakKilobytes = std::max(m.peakKilobytes, s.peakKilobytes);
        m.ok = m.ok && s.ok;
    }
    return m;
}

// The pieces are made in a child process, so that this process stays small:
// a child forked from it starts with its memory, and its peak counts that.
void writeInChild(const stavix::bench::WorkloadShape& shape, const std::string& path) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        stavix::bench::writeWorkload(shape, path);
        _exit(0);
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// stavix and midi2abc in turn, `runs` pairs after one pair not counted; each
// ratio is taken pair by pair and its median printed, so that a drift of the
// machine's speed moves both runs of a pair alike.
void pairedRuns(const std::string& label, const std::vector<std::string>& stavix, const std::vector<std::string>& reference,
                const std::string& dir, int runs, int cpus = 0) {
    runOnce(stavix, dir, cpus);
    runOnce(reference, dir, cpus);
    std::vector<double> wall, cpu, peak, aWall, aCpu, aPeak, bWall, bCpu, bPeak;
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
        const Sample a = runOnce(stavix, dir, cpus);
        const Sample b = runOnce(reference, dir, cpus);
        ok = ok && a.ok && b.ok;
        if (b.seconds > 0) wall.push_back(a.seconds / b.seconds);
        if (b.cpuSeconds > 0) cpu.push_back(a.cpuSeconds / b.cpuSeconds);
        if (b.peakKilobytes > 0) peak.push_back(static_cast<double>(a.peakKilobytes) / static_cast<double>(b.peakKilobytes));
        aWall.push_back(a.seconds);
        aCpu.push_back(a.cpuSeconds);
        aPeak.push_back(static_cast<double>(a.peakKilobytes) / 1024);
        bWall.push_back(b.seconds);
        bCpu.push_back(b.cpuSeconds);
        bPeak.push_back(static_cast<double>(b.peakKilobytes) / 1024);
    }
    std::printf("%-22s %8.4f %8.4f %8.1f   %8.4f %8.4f %8.1f   %6.2f %6.2f %6.2f%s\n", label.c_str(), medianOf(aWall),
                medianOf(aCpu), medianOf(aPeak), medianOf(bWall), medianOf(bCpu), medianOf(bPeak), medianOf(wall),
                medianOf(cpu), medianOf(peak), ok ? "" : "  (a run failed)");
    std::fflush(stdout);
}

bool onPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: run_bench STAVIX [RUNS [DIR]]\n");
        return 2;
    }
    const std::string stavix = std::filesystem::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const bool reference = onPath("midi2abc");
    // With DIR the pieces are written there and kept, to be converted again by hand.
    const bool keep = argc > 3;
    const auto dir = keep ? std::filesystem::path(argv[3])
                          : std::filesystem::temp_directory_path() / ("stavix-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    const stavix::bench::WorkloadShape presets[] = {{4, 100, 1}, {8, 500, 1}, {16, 2000, 1}, {16, 8000, 1}};
    std::printf("%-16s %10s %12s %10s %12s %12s %9s\n", "piece", "file KiB", "stavix s", "peak MiB", "midi2abc s",
                "peak MiB", "ratio");
    for (const auto& shape : presets) {
        const std::string name = std::to_string(shape.tracks) + "x" + std::to_string(shape.measures);
        const std::string file = name + ".mid";
        writeInChild(shape, (dir / file).string());
        const double kib = static_cast<double>(std::filesystem::file_size(dir / file)) / 1024;
        const Sample s = median({stavix, file}, dir.string(), runs);
        std::printf("%-16s %10.1f %12.4f %10.1f", (name + (s.ok ? "" : " (failed)")).c_str(), kib, s.seconds,
                    static_cast<double>(s.peakKilobytes) / 1024);
        if (reference) {
            const Sample r = median({"midi2abc", "-f", file, "-o", name + ".abc"}, dir.string(), runs);
            std::printf(" %12.4f %12.1f %9.2f\n", r.seconds, static_cast<double>(r.peakKilobytes) / 1024,
                        r.seconds > 0 ? s.seconds / r.seconds : 0.0);
        } else {
            std::printf(" %12s %12s %9s\n", "-", "-", "-");
        }
        std::fflush(stdout);
    }
    if (reference) {
        const auto& largest = presets[std::size(presets) - 1];
        const std::string name = std::to_string(largest.tracks) + "x" + std::to_string(largest.measures);
        std::printf("\n%s, %d paired runs, medians; %u hardware threads\n", name.c_str(), runs,
                    std::thread::hardware_concurrency());
        std::printf("%-22s %8s %8s %8s   %8s %8s %8s   %6s %6s %6s\n", "stavix", "wall s", "cpu s", "peak MiB",
                    "wall s", "cpu s", "peak MiB", "wall", "cpu", "peak");
        std::printf("%-22s %8s %8s %8s   %8s %8s %8s   %6s %6s %6s\n", "", "", "", "", "(midi2abc)", "", "", "(ratio",
                    "", ")");
        const std::vector<std::string> abc{"midi2abc", "-f", name + ".mid", "-o", name + ".abc"};
        pairedRuns("default threads", {stavix, name + ".mid"}, abc, dir.string(), runs);
        pairedRuns("--jobs=1", {stavix, name + ".mid", "--jobs=1"}, abc, dir.string(), runs);
        // What a machine of two cores does by default, both programs kept on two processors.
        if (std::thread::hardware_concurrency() > 2)
            pairedRuns("2 processors, --jobs=2", {stavix, name + ".mid", "--jobs=2"}, abc, dir.string(), runs, 2);
    }
    if (!keep) std::filesystem::remove_all(dir);
    return 0;
}
