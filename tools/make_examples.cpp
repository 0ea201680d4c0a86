// Writes the bundled example MIDI files (and the lyrics file of an example
// with words): stavix's own demonstration pieces, made from code so that
// every byte has a reason. `make examples` converts them afterwards.
//
//   make_examples DIR

#include <cstdio>
#include <string>

#include "integration/Pieces.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_examples DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const stavix::test::Piece& p : stavix::test::examplePieces()) {
        p.smf.writeTo(dir + "/" + p.name + ".mid");
        if (p.lyrics.empty()) continue;
        std::FILE* words = std::fopen((dir + "/" + p.name + "-lyrics.txt").c_str(), "w");
        if (words == nullptr) {
            std::fprintf(stderr, "make_examples: cannot write %s-lyrics.txt\n", p.name.c_str());
            return 1;
        }
        std::fprintf(words, "%s", p.lyrics.c_str());
        std::fclose(words);
    }
    return 0;
}
