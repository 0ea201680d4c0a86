#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/Status.h"
#include "smf/TimeScale.h"

namespace stavix {

class TrackBuffer;

/** Owns the input file: checks the header chunk and copies track chunks into buffers. */
class SmfReader {
public:
    [[nodiscard]] Status open(const std::string& name);
    [[nodiscard]] Status readTrack(TrackBuffer& buffer);
    void close() { file_.reset(); }

    std::int32_t format = 0;
    std::int32_t trackCount = 0;
    std::int32_t division = 0;
    TimeScale timeScale;

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;

    bool readExactly(std::uint8_t* into, std::size_t n);
};

}  // namespace stavix
