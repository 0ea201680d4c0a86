// Writes the bundled example MIDI files: stavix's own demonstration pieces,
// made from code so that every byte has a reason.
//
//   make_examples DIR

#include <cstdio>
#include <string>

#include "support/SmfBuilder.h"

using stavix::test::SmfBuilder;

namespace {

// A C major scale in quarter notes over a conductor track in 4/4.
void scale(const std::string& dir) {
    SmfBuilder smf(480);
    smf.track().name("C major scale").timeSignature(0, 4, 2).keySignature(0, 0).end(3840);
    auto& melody = smf.track().name("Piano");
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < 8; ++i) melody.note(static_cast<std::uint32_t>(i) * 480, keys[i], 480);
    smf.writeTo(dir + "/scale.mid");
}

// A short piece for piano: a melody over a two-voice left hand, in G major,
// with a tie over the bar line, a triplet, a chord and a meter change.
void minuet(const std::string& dir) {
    SmfBuilder smf(480);
    smf.track().name("Little minuet").timeSignature(0, 3, 2).keySignature(0, 1).timeSignature(4 * 1440, 2, 2);
    auto& right = smf.track().name("Piano right");
    const struct {
        std::uint32_t tick, length;
        int key;
    } melody[] = {
        {0, 480, 74},     {480, 240, 67},  {720, 240, 69},  {960, 240, 71},  {1200, 240, 72},
        {1440, 480, 74},  {1920, 480, 67}, {2400, 480, 67}, {2880, 160, 76}, {3040, 160, 74},
        {3200, 160, 72},  {3360, 480, 71}, {3840, 1440, 74}, {5760, 960, 71}, {6720, 960, 67},
    };
    for (const auto& n : melody) right.note(n.tick, n.key, n.length);
    auto& left = smf.track().name("Piano left");
    const std::uint32_t bars[] = {0, 1440, 2880, 4320};
    for (const std::uint32_t bar : bars) {
        left.note(bar, 43, 1440);
        left.note(bar, 55, 960);
        left.note(bar + 960, 54, 480);
    }
    left.note(5760, 43, 1920);
    left.note(5760, 50, 1920);
    left.note(5760, 55, 1920);
    smf.writeTo(dir + "/minuet.mid");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_examples DIR\n");
        return 2;
    }
    scale(argv[1]);
    minuet(argv[1]);
    return 0;
}
