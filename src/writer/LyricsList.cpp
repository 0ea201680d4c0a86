#include "writer/LyricsList.h"

#include <cstdio>
#include <memory>
#include <new>

namespace stavix {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One read of at most LYRICS_LINE_MAX - 1 characters, up to and including a
// line feed; false when nothing could be read. The text ends at a NUL byte.
bool readPiece(std::FILE* file, std::string& piece) {
    piece.clear();
    bool any = false;
    bool ended = false;
    // The characters after a NUL byte still count towards the length of the read.
    for (std::size_t taken = 0; taken < LyricsList::LYRICS_LINE_MAX - 1; ++taken) {
        const int c = std::getc(file);
        if (c == EOF) break;
        any = true;
        if (c == '\0') ended = true;
        if (!ended) piece.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return any;
}

}  // namespace

Status LyricsList::load(const std::string& name) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "r"));
    if (!file) return FILE_CANNOT_OPEN;
    static constexpr char CONTINUATION[] = "\nL: ";
    std::string text;
    std::string piece;
    bool continued = false;
    try {
        while (readPiece(file.get(), piece)) {
            text += piece;
            while (!text.empty() && isWhiteSpace(text.back())) text.pop_back();
            // A final "$" joins the next line to the entry as a further lyrics line.
            if (!text.empty() && text.size() < LYRICS_CONTINUE_LIMIT && text.back() == '$') {
                text.pop_back();
                text += CONTINUATION;
                continued = true;
                continue;
            }
            text += '\n';
            entries_.push_back(text);
            text.clear();
            continued = false;
        }
        // The file ended inside a continued entry: keep what was gathered.
        if (continued) {
            text.resize(text.size() - (sizeof CONTINUATION - 1));
            while (!text.empty() && isWhiteSpace(text.back())) text.pop_back();
            text += '\n';
            entries_.push_back(text);
        }
    } catch (const std::bad_alloc&) {
        return OUT_OF_MEMORY;
    }
    return NO_ERROR;
}

}  // namespace stavix
