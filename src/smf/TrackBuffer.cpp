/*
 * Holds one track chunk in memory and reads it front to back; a failed allocation or a move
 * outside the data lands in one status that no function here clears again.
 */
#include "smf/TrackBuffer.h"

#include <new>

namespace stavix {

std::uint8_t* TrackBuffer::allocate(std::uint32_t n) {
    position_ = 0;
    try {
        bytes_.assign(n, 0);
    } catch (const std::bad_alloc&) {
        bytes_.clear();
        status_ = OUT_OF_MEMORY;
        return nullptr;
    }
    return bytes_.data();
}

bool TrackBuffer::assign(std::vector<std::uint8_t>&& bytes) {
    bytes_ = std::move(bytes);
    position_ = 0;
    return status_ == NO_ERROR;
}

std::uint32_t TrackBuffer::readVarLen() {
    std::uint32_t value = 0;
    // A set high bit announces another byte: 0x81 0x48 gives (1 << 7) | 72 = 200. The fourth byte
    // ends the loop whatever its high bit.
    for (int count = 1;; ++count) {
        const std::uint8_t byte = readByte();
        value = (value << 7) | (byte & 0x7Fu);
        if (byte < 0x80 || count == 4) break;
    }
    return status_ != NO_ERROR ? 0 : value;
}

void TrackBuffer::skip(std::uint32_t n) {
    if (n > remaining()) {
        position_ = size();
        status_ = TRACKBUFFER_OVERRUN;
        return;
    }
    position_ += n;
}

std::vector<std::uint8_t> TrackBuffer::readBytes(std::uint32_t n) {
    // Clamped so the copy stays inside the bytes; the skip below still gets the full n and so
    // records the overrun.
    const std::uint32_t available = n > remaining() ? remaining() : n;
    std::vector<std::uint8_t> out(bytes_.begin() + position_, bytes_.begin() + position_ + available);
    skip(n);
    return out;
}

}  // namespace stavix
