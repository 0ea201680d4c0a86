// libFuzzer target: the whole conversion, in-process, on arbitrary bytes as
// the MIDI file, once as PMX and once as M-Tx.
//
// The reader ignores some header bytes, so they carry the run's settings and
// a real MIDI file keeps its meaning as it is:
//   byte 4 (high byte of the header length): bit 0 --nonumtie, bit 1 a fixed
//          --mtxstyle=, bit 2 no lyrics file for the M-Tx run, bit 3
//          --quantize (with bit 5 as well, the fixed grid --quantize=16,8t),
//          bit 4 --track-keys;
//   byte 8 (high byte of the format word): the start measure as a signed
//          byte, 0 for none;
//   byte 10 (high byte of the track count): the end measure, likewise.
// Every file is written into one temporary folder of the process under fixed
// names, and the console goes nowhere. The tracks run on two threads.
//
// STAVIX_FUZZ_MAX_MEASURE=N caps the end measure at N, so that a campaign is
// not spent on pieces whose end-of-track lies very many measures away.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/Driver.h"

namespace {

class DiscardBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A lyrics file with plain, empty, blank-led and continued lines, and a last entry left open.
constexpr char LYRICS[] = "la la\n\n  skipped\nfirst$\nsecond\n$\n$\nend\nopen$\n";

struct Folder {
    std::filesystem::path path;

    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "stavix-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
        std::FILE* f = std::fopen((path / "lyrics.txt").c_str(), "wb");
        if (f == nullptr) std::abort();
        std::fwrite(LYRICS, 1, sizeof LYRICS - 1, f);
        std::fclose(f);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

std::int32_t maxMeasure() {
    static const std::int32_t cap = [] {
        const char* text = std::getenv("STAVIX_FUZZ_MAX_MEASURE");
        return text != nullptr ? std::atoi(text) : 0;
    }();
    return cap;
}

std::uint8_t byteAt(const std::uint8_t* data, std::size_t size, std::size_t i) {
    return i < size ? data[i] : 0;
}

void convert(const std::vector<std::string>& words) {
    DiscardBuffer discard;
    std::ostream console(&discard);
    const stavix::Status status = stavix::runConversion(words, console);
    // Every status the conversion returns is a code of the table or success.
    if (status < 0 || (status > stavix::SMF_CONDUCTOR_ONLY && status != stavix::OUT_OF_MEMORY)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& dir = folder().path;
    const std::string midi = (dir / "in.mid").string();
    {
        std::FILE* f = std::fopen(midi.c_str(), "wb");
        if (f == nullptr) std::abort();
        if (size != 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::uint8_t flags = byteAt(data, size, 4);
    const auto start = static_cast<std::int8_t>(byteAt(data, size, 8));
    std::int32_t end = static_cast<std::int8_t>(byteAt(data, size, 10));
    if (maxMeasure() > 0 && (end == 0 || end > maxMeasure())) end = maxMeasure();

    // Two threads: the tracks are still worked side by side, but the
    // coverage counters, which every thread updates, are not fought over by
    // one thread per core (that made a run tens of times slower).
    std::vector<std::string> words{"stavix", midi, "--jobs=2"};
    if (start != 0) words.push_back("-s" + std::to_string(start));
    if (end != 0) words.push_back("-e" + std::to_string(end));
    if (flags & 1) words.push_back("--nonumtie");
    if (flags & 2) words.push_back("--mtxstyle=Singer Solo");
    if (flags & 8) words.push_back(flags & 32 ? "--quantize=16,8t" : "--quantize");
    if (flags & 16) words.push_back("--track-keys");
    convert(words);

    words.push_back("-m");
    if (!(flags & 4)) words.push_back("--mtxlyr=" + (dir / "lyrics.txt").string());
    convert(words);
    return 0;
}
