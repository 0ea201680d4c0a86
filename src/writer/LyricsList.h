#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/Status.h"

namespace stavix {

/**
 * The lyrics of an M-Tx conversion: one entry per staff and measure, each a
 * lyrics line or lines joined by a final "$", handed out through a cursor.
 */
class LyricsList {
public:
    static constexpr std::size_t LYRICS_LINE_MAX = 2048;
    static constexpr std::size_t LYRICS_CONTINUE_LIMIT = 30000;

    /** Reads the named file and appends its entries. */
    [[nodiscard]] Status load(const std::string& name);

    /** Appends one entry (ending in a line feed). */
    void append(std::string entry) { entries_.push_back(std::move(entry)); }

    /** The entry under the cursor (ending in a line feed), or null after the last. */
    [[nodiscard]] const std::string* current() const {
        return cursor_ < entries_.size() ? &entries_[cursor_] : nullptr;
    }
    void advance() {
        if (cursor_ < entries_.size()) ++cursor_;
    }

    [[nodiscard]] std::int32_t count() const { return static_cast<std::int32_t>(entries_.size()); }
    [[nodiscard]] const std::vector<std::string>& entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
    std::size_t cursor_ = 0;
};

}  // namespace stavix
