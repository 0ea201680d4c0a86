#include "writer/TexText.h"

#include <array>

namespace stavix {

namespace {

// Widths of the printable ASCII characters in the roman text font (cmr10),
// in thousandths of an em, from the blank to the tilde; a character written
// in another form has the width of what it prints (`<` is math's less-than,
// not the roman font's inverted exclamation mark at its place).
constexpr std::array<std::int16_t, 95> ASCII_WIDTHS = {
    333, 278, 500, 833, 500, 833, 778, 278,  389, 389, 500, 778, 278, 333, 278, 500,  // blank to /
    500, 500, 500, 500, 500, 500, 500, 500,  500, 500, 278, 278, 778, 778, 778, 472,  // 0 to ?
    778, 750, 708, 722, 764, 681, 653, 785,  750, 361, 514, 778, 625, 917, 750, 778,  // @ to O
    681, 778, 736, 556, 722, 750, 750, 1028, 750, 750, 611, 278, 500, 278, 500, 360,  // P to _
    278, 500, 556, 444, 556, 444, 306, 500,  556, 278, 306, 528, 278, 833, 556, 500,  // ` to o
    556, 528, 392, 394, 389, 556, 528, 722,  528, 528, 444, 500, 278, 500, 500,       // p to ~
};

constexpr std::int32_t UNKNOWN_WIDTH = 472;  // a question mark

std::int32_t asciiWidth(std::string_view look) {
    std::int32_t width = 0;
    for (const char c : look) {
        const auto u = static_cast<unsigned char>(c);
        width += u >= 0x20 && u < 0x7F ? ASCII_WIDTHS[u - 0x20] : UNKNOWN_WIDTH;
    }
    return width;
}

// TeX's special characters, and those that plain TeX's roman font prints as
// other signs (`<` `>` `|` stand for ¡ ¿ and a dash there), in forms that
// print them: a control symbol, math, or the glyph by its code, braced so
// that no digit after it joins the number.
const char* asciiTex(char c) {
    switch (c) {
        case '\\':
            return "$\\backslash$";
        case '{':
            return "$\\{$";
        case '}':
            return "$\\}$";
        case '%':
            return "\\%";
        case '&':
            return "\\&";
        case '#':
            return "\\#";
        case '$':
            return "\\$";
        case '_':
            return "\\_";
        case '^':
            return "{\\char94}";
        case '~':
            return "{\\char126}";
        case '<':
            return "$<$";
        case '>':
            return "$>$";
        case '|':
            return "$|$";
        default:
            return nullptr;
    }
}

struct Form {
    const char* tex;
    const char* look;  // the ASCII text of about its width
};

// The Latin-1 characters from the no-break space (written as a blank) to ÿ.
constexpr std::array<Form, 96> LATIN1_FORMS = {{
    {" ", " "},         {"!`", "!"},        {"c", "c"},        {"{\\it\\$}", "L"}, {"?", "?"},
    {"Y", "Y"},         {"$|$", "|"},       {"{\\S}", "s"},    {"\"", "\""},       {"{\\copyright}", "O"},
    {"$^a$", "a"},      {"$\\ll$", "m"},    {"$\\neg$", "-"},  {"-", "-"},         {"(R)", "(R)"},
    {"-", "-"},         {"$^\\circ$", "o"}, {"$\\pm$", "+"},   {"$^2$", "2"},      {"$^3$", "3"},
    {"'", "'"},         {"$\\mu$", "u"},    {"{\\P}", "P"},    {"$\\cdot$", "."},  {",", ","},
    {"$^1$", "1"},      {"$^o$", "o"},      {"$\\gg$", "m"},   {"1/4", "1/4"},     {"1/2", "1/2"},
    {"3/4", "3/4"},     {"?`", "?"},        {"\\`A", "A"},     {"\\'A", "A"},      {"\\^A", "A"},
    {"\\~A", "A"},      {"\\\"A", "A"},     {"{\\AA}", "A"},   {"{\\AE}", "AE"},   {"\\c{C}", "C"},
    {"\\`E", "E"},      {"\\'E", "E"},      {"\\^E", "E"},     {"\\\"E", "E"},     {"\\`I", "I"},
    {"\\'I", "I"},      {"\\^I", "I"},      {"\\\"I", "I"},    {"D", "D"},         {"\\~N", "N"},
    {"\\`O", "O"},      {"\\'O", "O"},      {"\\^O", "O"},     {"\\~O", "O"},      {"\\\"O", "O"},
    {"$\\times$", "+"}, {"{\\O}", "O"},     {"\\`U", "U"},     {"\\'U", "U"},      {"\\^U", "U"},
    {"\\\"U", "U"},     {"\\'Y", "Y"},      {"Th", "Th"},      {"{\\ss}", "ss"},   {"\\`a", "a"},
    {"\\'a", "a"},      {"\\^a", "a"},      {"\\~a", "a"},     {"\\\"a", "a"},     {"{\\aa}", "a"},
    {"{\\ae}", "ae"},   {"\\c{c}", "c"},    {"\\`e", "e"},     {"\\'e", "e"},      {"\\^e", "e"},
    {"\\\"e", "e"},     {"\\`{\\i}", "i"},  {"\\'{\\i}", "i"}, {"\\^{\\i}", "i"},  {"\\\"{\\i}", "i"},
    {"d", "d"},         {"\\~n", "n"},      {"\\`o", "o"},     {"\\'o", "o"},      {"\\^o", "o"},
    {"\\~o", "o"},      {"\\\"o", "o"},     {"$\\div$", "+"},  {"{\\o}", "o"},     {"\\`u", "u"},
    {"\\'u", "u"},      {"\\^u", "u"},      {"\\\"u", "u"},    {"\\'y", "y"},      {"th", "th"},
    {"\\\"y", "y"},
}};

// Characters beyond Latin-1 that names from Windows and Mac exports hold:
// typographic quotes and dashes, the euro, the Latin letters of the Windows
// code page. Others print as a question mark.
Form otherForm(char32_t c) {
    switch (c) {
        case 0x0152:
            return {"{\\OE}", "OE"};
        case 0x0153:
            return {"{\\oe}", "oe"};
        case 0x0160:
            return {"\\v{S}", "S"};
        case 0x0161:
            return {"\\v{s}", "s"};
        case 0x0178:
            return {"\\\"Y", "Y"};
        case 0x017D:
            return {"\\v{Z}", "Z"};
        case 0x017E:
            return {"\\v{z}", "z"};
        case 0x0192:
            return {"$f$", "f"};
        case 0x2013:
            return {"--", "n"};
        case 0x2014:
            return {"---", "m"};
        case 0x2018:
            return {"`", "`"};
        case 0x2019:
            return {"'", "'"};
        case 0x201A:
            return {",", ","};
        case 0x201C:
            return {"``", "\""};
        case 0x201D:
            return {"''", "\""};
        case 0x201E:
            return {",,", "\""};
        case 0x2020:
            return {"$\\dagger$", "+"};
        case 0x2021:
            return {"$\\ddagger$", "+"};
        case 0x2022:
            return {"$\\bullet$", "."};
        case 0x2026:
            return {"...", "..."};
        case 0x2039:
            return {"$<$", "<"};
        case 0x203A:
            return {"$>$", ">"};
        case 0x20AC:
            return {"EUR", "EUR"};
        case 0x2122:
            return {"TM", "TM"};
        default:
            return {"?", "?"};
    }
}

// The Windows code page's characters at the C1 controls of Latin-1 (0 where it has none).
constexpr std::array<char16_t, 32> WINDOWS_1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// What of a text is read at most: far more than any line of the typesetters
// carries, so that a huge name costs no more than this.
constexpr std::size_t READ_MAX = 4096;

// The characters of a text read as UTF-8 where all of it is well formed,
// else byte by byte as Latin-1 in its Windows form.
std::vector<char32_t> characters(std::string_view text) {
    if (text.size() > READ_MAX) {
        // Cut before a character, not inside its UTF-8 form.
        std::size_t end = READ_MAX;
        while (end > READ_MAX - 3 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
        text = text.substr(0, end);
    }
    std::vector<char32_t> utf8;
    bool wellFormed = true;
    for (std::size_t i = 0; i < text.size() && wellFormed;) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t count = 0;
        char32_t c = lead;
        if (lead >= 0xC2 && lead <= 0xDF) {
            count = 1;
            c = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count = 2;
            c = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            count = 3;
            c = lead & 0x07u;
        } else if (lead >= 0x80) {
            wellFormed = false;
            break;
        }
        if (i + count >= text.size()) {
            wellFormed = false;
            break;
        }
        for (std::size_t k = 1; k <= count; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                wellFormed = false;
                break;
            }
            c = (c << 6) | (next & 0x3Fu);
        }
        // Overlong forms and surrogates are no characters.
        if (wellFormed && ((count == 2 && c < 0x800) || (count == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
                           (c >= 0xD800 && c <= 0xDFFF)))
            wellFormed = false;
        utf8.push_back(c);
        i += count + 1;
    }
    if (wellFormed) return utf8;
    std::vector<char32_t> bytes;
    bytes.reserve(text.size());
    for (const char b : text) {
        const auto u = static_cast<unsigned char>(b);
        bytes.push_back(u >= 0x80 && u < 0xA0 ? char32_t{WINDOWS_1252[u - 0x80]} : char32_t{u});
    }
    return bytes;
}

std::string joined(std::span<const TexText::Piece> pieces, std::size_t limit) {
    std::string out;
    for (const TexText::Piece& piece : pieces) {
        if (out.size() + piece.tex.size() > limit) break;
        out += piece.tex;
    }
    return out;
}

}  // namespace

std::vector<TexText::Piece> TexText::pieces(std::string_view text) {
    std::vector<Piece> out;
    for (const char32_t c : characters(text)) {
        if (c == ' ' || c == '\t' || c == 0xA0) {
            out.push_back(Piece{" ", ASCII_WIDTHS[0], true});
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            // Control characters print nothing; a carriage return would end TeX's line inside the name.
        } else if (c < 0x7F) {
            const char ascii = static_cast<char>(c);
            const char* tex = asciiTex(ascii);
            out.push_back(
                Piece{tex != nullptr ? std::string(tex) : std::string(1, ascii), ASCII_WIDTHS[c - 0x20], false});
        } else {
            const Form form = c <= 0xFF ? LATIN1_FORMS[c - 0xA0] : otherForm(c);
            out.push_back(Piece{form.tex, asciiWidth(form.look), false});
        }
    }
    return out;
}

std::int64_t TexText::width(std::span<const Piece> pieces) {
    std::int64_t sum = 0;
    for (const Piece& piece : pieces) sum += piece.width;
    return sum;
}

namespace {

// A character of a numeral: a digit or a capital of the Roman numerals.
bool numeral(std::string_view tex) {
    return tex.size() == 1 && std::string_view("0123456789IVXLCDM").find(tex[0]) != std::string_view::npos;
}

}  // namespace

std::vector<TexText::Piece> TexText::shortened(std::span<const Piece> pieces, std::int64_t maxWidth) {
    std::size_t first = 0;
    while (first < pieces.size() && pieces[first].blank) ++first;
    std::size_t last = pieces.size();
    while (last > first && pieces[last - 1].blank) --last;
    const std::span<const Piece> name = pieces.subspan(first, last - first);
    if (width(name) <= maxWidth) return {name.begin(), name.end()};
    // A number that tells apart staves of one instrument ("Violin II", "Horn
    // 3") stays: the words before it are shortened to leave it room.
    std::size_t numberStart = name.size();
    while (numberStart > 0 && !name[numberStart - 1].blank && numeral(name[numberStart - 1].tex)) --numberStart;
    if (numberStart < name.size() && numberStart > 1 && name[numberStart - 1].blank) {
        const std::span<const Piece> number = name.subspan(numberStart - 1);
        const std::int64_t room = maxWidth - width(number);
        if (room > 0) {
            std::vector<Piece> out = shortened(name.first(numberStart - 1), room);
            if (!out.empty() && width(out) <= room) {
                out.insert(out.end(), number.begin(), number.end());
                return out;
            }
        }
    }
    // The most words that fit.
    std::int64_t sum = 0;
    std::size_t wordsEnd = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i].blank && !name[i - 1].blank && sum <= maxWidth) wordsEnd = i;
        sum += name[i].width;
    }
    if (wordsEnd > 0) return {name.begin(), name.begin() + static_cast<std::ptrdiff_t>(wordsEnd)};
    // The first word cut, with a period for what is left out.
    const Piece period{".", ASCII_WIDTHS['.' - 0x20], false};
    std::vector<Piece> out;
    sum = period.width;
    for (const Piece& piece : name) {
        if (sum + piece.width > maxWidth) break;
        sum += piece.width;
        out.push_back(piece);
    }
    out.push_back(period);
    return out;
}

std::string TexText::pmxName(std::string_view name) {
    const std::vector<Piece> all = pieces(name);
    std::string plain;
    for (const Piece& piece : all) plain += piece.tex;
    // pmxab cuts a plain name itself; an escaped one is cut here between whole characters.
    if (plain == name) return plain;
    return pmxName(all);
}

std::string TexText::pmxName(std::span<const Piece> pieces) {
    return joined(pieces, PMX_NAME_MAX);
}

std::string TexText::title(std::string_view title) {
    return joined(pieces(title), TITLE_MAX);
}

std::string TexText::mtxName(std::string_view name) {
    return mtxName(pieces(name));
}

std::string TexText::mtxName(std::span<const Piece> pieces, std::size_t limit) {
    // prepmx parts the names at blanks: a blank within a name is TeX's tie, and no name at all a lone tie.
    std::size_t first = 0;
    while (first < pieces.size() && pieces[first].blank) ++first;
    std::size_t last = pieces.size();
    while (last > first && pieces[last - 1].blank) --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i) {
        const std::string_view tex = pieces[i].blank ? std::string_view("~") : std::string_view(pieces[i].tex);
        if (out.size() + tex.size() > limit) break;
        out += tex;
    }
    return out.empty() ? std::string("~") : out;
}

}  // namespace stavix
