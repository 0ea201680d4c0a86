#pragma once

#include <cstdint>
#include <vector>

#include "base/Status.h"

namespace stavix {

/**
 * The event data of one track chunk with a read position. Reads past the end
 * answer 0 and leave a sticky status that the event walk tests after every event.
 */
class TrackBuffer {
public:
    /** A new area of n bytes for the reader to fill; returns its start. */
    std::uint8_t* allocate(std::uint32_t n);

    /** Takes over bytes already read; false if the buffer's status is not clear. */
    bool assign(std::vector<std::uint8_t>&& bytes);

    std::uint8_t readByte() {
        if (position_ < bytes_.size()) return bytes_[position_++];
        status_ = TRACKBUFFER_OVERRUN;
        return 0;
    }
    void stepBack() {
        if (position_ == 0) {
            status_ = TRACKBUFFER_UNDERRUN;
            return;
        }
        --position_;
    }
    void rewind() { position_ = 0; }
    [[nodiscard]] Status status() const { return status_; }

    /** One MIDI variable-length quantity of at most four bytes; 0 once the status is set. */
    std::uint32_t readVarLen();

    /** Drops n bytes; running past the end is an overrun, as n single reads would be. */
    void skip(std::uint32_t n);

    /** Reads up to n bytes and returns them; an overrun when fewer remain. */
    std::vector<std::uint8_t> readBytes(std::uint32_t n);

    [[nodiscard]] std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    [[nodiscard]] std::uint32_t position() const { return position_; }
    [[nodiscard]] std::uint32_t remaining() const { return size() - position_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t position_ = 0;
    Status status_ = NO_ERROR;
};

}  // namespace stavix
