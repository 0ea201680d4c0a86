#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stavix {

/**
 * Outside text that goes into the TeX of the typesetters, track names and
 * the title, written so that TeX prints it as the text it is: TeX's special
 * characters as the characters, accented letters (UTF-8, or else Latin-1
 * and its Windows form) as plain TeX accents, control characters left out,
 * and every form within what pmxab and prepmx carry of such a line. The
 * forms serve plain TeX's OT1 fonts (PMX) and the T1 fonts of M-Tx alike.
 */
class TexText {
public:
    /** pmxab keeps 79 characters of an instrument name. */
    static constexpr std::size_t PMX_NAME_MAX = 79;
    /** prepmx takes 40 characters of one name of its `Name:` line; more may crash it. */
    static constexpr std::size_t MTX_NAME_MAX = 40;
    /** pmxab writes the title into a TeX line of 128 characters, which a longer title leaves unclosed. */
    static constexpr std::size_t TITLE_MAX = 113;

    /** One character of the text: its TeX form and its printed width in thousandths of an em. */
    struct Piece {
        std::string tex;
        std::int32_t width = 0;
        bool blank = false;
    };

    /** The printable characters of a text, in order. */
    [[nodiscard]] static std::vector<Piece> pieces(std::string_view text);
    /** The pieces' width in thousandths of an em of the roman text font. */
    [[nodiscard]] static std::int64_t width(std::span<const Piece> pieces);
    /**
     * The name within `maxWidth`: its first words that fit, or, where the
     * first word alone is too wide, as much of it as fits with a period.
     */
    [[nodiscard]] static std::vector<Piece> shortened(std::span<const Piece> pieces, std::int64_t maxWidth);

    /** An instrument name line of the PMX header. */
    [[nodiscard]] static std::string pmxName(std::string_view name);
    [[nodiscard]] static std::string pmxName(std::span<const Piece> pieces);
    /** The title line of PMX, or the text of M-Tx's `Title:`. */
    [[nodiscard]] static std::string title(std::string_view title);
    /** One name of M-Tx's `Name:` line: a word without blanks, `~` for none. */
    [[nodiscard]] static std::string mtxName(std::string_view name);
    [[nodiscard]] static std::string mtxName(std::span<const Piece> pieces, std::size_t limit = MTX_NAME_MAX);
};

}  // namespace stavix
