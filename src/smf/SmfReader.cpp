#include "smf/SmfReader.h"

#include <array>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "smf/TrackBuffer.h"

namespace stavix {

// A short read is a read error: the bytes not delivered have no value.
bool SmfReader::readExactly(std::uint8_t* into, std::size_t n) {
    return std::fread(into, 1, n, file_.get()) == n;
}

Status SmfReader::open(const std::string& name) {
    file_.reset(std::fopen(name.c_str(), "rb"));
    if (!file_) return FILE_CANNOT_OPEN;

    std::array<std::uint8_t, 4> tag{};
    if (!readExactly(tag.data(), tag.size())) return FILE_READ_ERROR;
    if (std::memcmp(tag.data(), "MThd", 4) != 0) return SMF_NOT_SMF;
    std::array<std::uint8_t, 4> length{};
    if (!readExactly(length.data(), length.size())) return FILE_READ_ERROR;
    const std::size_t n = length[3];
    if (n < 6) return SMF_NOT_SMF;
    std::vector<std::uint8_t> body(n);
    if (!readExactly(body.data(), n)) return FILE_READ_ERROR;

    format = body[1];
    trackCount = body[3];
    division = body[4] * 256 + body[5];
    if (division == 0) return SMF_NOT_SMF;
    if (body[4] & 0x80) {
        // SMPTE timing: frames per second from the negative high byte, ticks per frame in the low byte.
        const std::uint32_t framesPerSecond = 256u - body[4];
        const std::uint32_t ticksPerFrame = body[5];
        if (ticksPerFrame == 0) return SMF_NOT_SMF;
        timeScale = TimeScale{1920, framesPerSecond * ticksPerFrame};
    } else {
        timeScale = TimeScale{960, static_cast<std::uint32_t>(division)};
    }
    return NO_ERROR;
}

Status SmfReader::readTrack(TrackBuffer& buffer) {
    std::array<std::uint8_t, 4> tag{};
    if (!readExactly(tag.data(), tag.size())) return FILE_READ_ERROR;
    if (std::memcmp(tag.data(), "MTrk", 4) != 0) return SMF_NOT_SMF;
    std::array<std::uint8_t, 4> length{};
    if (!readExactly(length.data(), length.size())) return FILE_READ_ERROR;
    const std::uint32_t size = (std::uint32_t{length[0]} << 24) | (std::uint32_t{length[1]} << 16) |
                               (std::uint32_t{length[2]} << 8) | length[3];
    if (size == 0) return FILE_READ_ERROR;
    // The chunk is read in pieces, so a length field that promises more than the
    // file holds ends as a short read without ever allocating what it claims.
    std::vector<std::uint8_t> bytes;
    constexpr std::uint32_t PIECE = 1u << 20;
    while (bytes.size() < size) {
        const std::size_t piece = std::min<std::size_t>(PIECE, size - bytes.size());
        const std::size_t old = bytes.size();
        try {
            bytes.resize(old + piece);
        } catch (const std::bad_alloc&) {
            return OUT_OF_MEMORY;
        }
        if (!readExactly(bytes.data() + old, piece)) return FILE_READ_ERROR;
    }
    if (!buffer.assign(std::move(bytes))) return OUT_OF_MEMORY;
    return NO_ERROR;
}

}  // namespace stavix
