// libFuzzer target: the lyrics reader on arbitrary bytes as the lyrics file.
// The file is written into one temporary folder of the process under a fixed name.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "writer/LyricsList.h"

namespace {

struct Folder {
    std::filesystem::path path;

    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "stavix-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = (folder().path / "lyrics.txt").string();
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size != 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    // Loaded twice: the second file's entries follow the first's.
    stavix::LyricsList lyrics;
    if (lyrics.load(name) != stavix::NO_ERROR) std::abort();
    const std::int32_t once = lyrics.count();
    if (lyrics.load(name) != stavix::NO_ERROR || lyrics.count() != 2 * once) std::abort();
    // Every entry ends in a line feed, and the cursor walks them all once.
    std::size_t walked = 0;
    for (const std::string* entry = lyrics.current(); entry != nullptr; entry = lyrics.current()) {
        if (entry->empty() || entry->back() != '\n') std::abort();
        lyrics.advance();
        ++walked;
    }
    if (walked != static_cast<std::size_t>(lyrics.count())) std::abort();
    return 0;
}
