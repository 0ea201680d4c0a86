#include "integration/Pieces.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace stavix::test {

namespace {

// Times at division 480.
constexpr std::uint32_t Q = 480;      // quarter
constexpr std::uint32_t E = 240;      // eighth
constexpr std::uint32_t S = 120;      // sixteenth
constexpr std::uint32_t T8 = 160;     // triplet eighth
constexpr std::uint32_t T4 = 320;     // triplet quarter
constexpr std::uint32_t BAR4 = 1920;  // a 4/4 measure

struct Step {
    int key;  // 0: a rest
    std::uint32_t length;
};

// Notes one after the other; returns the time after the last.
std::uint32_t line(TrackBuilder& track, std::uint32_t at, std::initializer_list<Step> steps) {
    for (const Step& s : steps) {
        if (s.key > 0) track.note(at, s.key, s.length);
        at += s.length;
    }
    return at;
}

// A piano piece in G major: melody and accompaniment as a two-voice staff
// ("*" pair), with a held bass under moving inner notes (a chord whose notes
// end at different times) and a melody note tied over the bar line.
Piece pianoPair() {
    Piece p;
    p.name = "sonatina";
    p.title = "piano pair, chords of mixed lengths, ties over bar lines";
    p.smf.track().name("Sonatina in G").timeSignature(0, 4, 2).keySignature(0, 1);
    // A track is filled before the next one is made: making a track moves the others.
    auto& right = p.smf.track().name("Piano R*");
    std::uint32_t t = 0;
    for (int round = 0; round < 2; ++round) {
        t = line(right, t, {{74, Q}, {71, E}, {72, E}, {74, Q}, {67, Q}});
        t = line(right, t, {{76, E}, {74, E}, {72, E}, {71, E}, {69, Q}, {71, E}, {72, E}});
        t = line(right, t, {{74, Q}, {67, Q}, {67, Q}, {79, Q + 2 * Q}});  // tied into the next measure
        t = line(right, t, {{78, E}, {76, E}, {74, Q}});
        t = line(right, t, {{69, S}, {71, S}, {72, S}, {74, S}, {76, E}, {74, E}, {73, Q}, {74, Q}});
        t = line(right, t, {{76, Q + E}, {74, E}, {72, Q}, {71, Q}});
        t = line(right, t, {{69, Q}, {67, E}, {66, E}, {67, 2 * Q}});
        t = line(right, t, {{0, Q}, {71, Q}, {74, Q}, {79, Q}});
    }
    auto& left = p.smf.track().name("Piano L*");
    for (int bar = 0; bar < 16; ++bar) {
        const std::uint32_t b = static_cast<std::uint32_t>(bar) * BAR4;
        const int root = bar % 4 == 1 ? 48 : bar % 4 == 3 ? 50 : 43;
        left.note(b, root, BAR4);           // the bass holds the whole measure
        left.note(b, root + 12, 2 * Q);     // under a half note
        left.note(b + 2 * Q, root + 7, Q);  // and moving quarters
        left.note(b + 3 * Q, root + 12, Q);
    }
    return p;
}

// A four-part chorale in F major, 3/4, one staff per voice, with one lyrics
// line per staff and measure.
Piece choral() {
    Piece p;
    p.name = "chorale";
    p.title = "four voices with lyrics";
    p.smf.track().name("Evening hymn").timeSignature(0, 3, 2).keySignature(0, -1);
    const std::uint32_t H = 2 * Q;
    const std::uint32_t DH = 3 * Q;
    struct Voice {
        const char* name;
        std::initializer_list<Step> steps;
    };
    const Voice voices[] = {
        {"Soprano",
         {{72, Q},
          {72, Q},
          {74, Q},
          {72, H},
          {70, Q},
          {69, Q},
          {67, Q},
          {65, Q},
          {67, DH},
          {69, Q},
          {70, Q},
          {72, Q},
          {74, H},
          {72, Q},
          {70, Q},
          {69, Q},
          {67, Q},
          {65, DH}}},
        {"Alto",
         {{65, Q},
          {65, Q},
          {65, Q},
          {64, H},
          {65, Q},
          {65, Q},
          {64, Q},
          {62, Q},
          {64, DH},
          {65, Q},
          {65, Q},
          {67, Q},
          {65, H},
          {64, Q},
          {62, Q},
          {65, Q},
          {64, Q},
          {65, DH}}},
        {"Tenor",
         {{57, Q},
          {57, Q},
          {58, Q},
          {60, H},
          {62, Q},
          {60, Q},
          {60, Q},
          {58, Q},
          {60, DH},
          {60, Q},
          {62, Q},
          {64, Q},
          {62, H},
          {60, Q},
          {58, Q},
          {60, Q},
          {58, Q},
          {57, DH}}},
        {"Bass",
         {{53, Q},
          {53, Q},
          {46, Q},
          {48, H},
          {46, Q},
          {53, Q},
          {48, Q},
          {50, Q},
          {48, DH},
          {53, Q},
          {50, Q},
          {48, Q},
          {46, H},
          {48, Q},
          {43, Q},
          {48, Q},
          {48, Q},
          {41, DH}}},
    };
    for (const Voice& v : voices) line(p.smf.track().name(v.name), 0, v.steps);
    // One line per staff and measure, staves from the first track to the last;
    // every voice sings the same words, one syllable per note.
    const char* words[] = {"Now the day", "is done,", "night is near", "now,",
                           "rest we all", "in peace", "till the sun",  "shines."};
    for (const char* measure : words)
        for (int staff = 0; staff < 4; ++staff) p.lyrics += std::string(measure) + "\n";
    return p;
}

// A jig in 6/8 and D major with an eighth-note pickup: the first time
// signature is 1/8, then 6/8 from the second measure. With `lateMeter` the
// only time signature, 6/8, comes after the pickup: measure 1 begins there
// and the pickup note before it is left out.
Piece pickup(bool lateMeter = false) {
    Piece p;
    p.name = lateMeter ? "jiglate" : "jig";
    p.title = lateMeter ? "6/8 whose first time signature follows the pickup" : "6/8 with a pickup measure of 1/8";
    if (lateMeter) {
        p.smf.track().name("Late meter jig").keySignature(0, 2).timeSignature(E, 6, 3);
    } else {
        p.smf.track().name("Pickup jig").timeSignature(0, 1, 3).keySignature(0, 2).timeSignature(E, 6, 3);
    }
    auto& fiddle = p.smf.track().name("Fiddle");
    std::uint32_t t = line(fiddle, 0, {{69, E}});
    for (int round = 0; round < 2; ++round) {
        t = line(fiddle, t, {{74, Q + E}, {78, E}, {76, E}, {74, E}});
        t = line(fiddle, t, {{73, Q}, {69, E}, {71, Q}, {73, E}});
        t = line(fiddle, t, {{74, E}, {76, E}, {78, E}, {79, Q}, {78, E}});
        t = line(fiddle, t, {{76, Q + E}, {0, Q}, {69, E}});
    }
    auto& guitar = p.smf.track().name("Guitar");
    for (int bar = 0; bar < 8; ++bar) {
        const std::uint32_t b = E + static_cast<std::uint32_t>(bar) * 6 * E;
        guitar.note(b, bar % 2 == 0 ? 50 : 45, Q + E).note(b + Q + E, bar % 2 == 0 ? 54 : 52, Q + E);
    }
    return p;
}

// Meter and key changes with triplets: a run of six triplet eighths, a
// triplet quarter with a triplet eighth, quarter-note triplets, ties over
// the bar lines of every meter, and an organ pair marked with "+".
Piece changes() {
    Piece p;
    p.name = "changes";
    p.title = "meter and key changes, triplets, ties";
    const std::uint32_t bar34 = 3 * Q;
    auto& conductor = p.smf.track().name("Changing fantasy");
    conductor.timeSignature(0, 4, 2).keySignature(0, 0);
    conductor.timeSignature(4 * BAR4, 3, 2).keySignature(4 * BAR4, -2);
    conductor.timeSignature(4 * BAR4 + 4 * bar34, 4, 2).keySignature(4 * BAR4 + 4 * bar34, 3);
    auto& upper = p.smf.track().name("Organ+");
    std::uint32_t t = 0;
    // 4/4, C major.
    t = line(upper, t, {{60, T8}, {62, T8}, {64, T8}, {65, T8}, {67, T8}, {69, T8}, {71, Q}, {72, Q}});
    t = line(upper, t, {{72, T4}, {71, T8}, {69, T4}, {67, T8}, {65, T4}, {64, T4}, {62, T4}});
    t = line(upper, t, {{64, Q}, {65, Q}, {67, Q}, {69, Q}});
    t = line(upper, t, {{71, E}, {72, E}, {74, Q}, {72, Q}, {71, Q + Q}});  // tied into 3/4
    // 3/4, B flat major.
    t = line(upper, t, {{70, T8}, {69, T8}, {67, T8}, {65, Q}});
    t = line(upper, t, {{70, Q}, {72, Q}, {74, Q + bar34 + Q}});  // tied over two bar lines
    t = line(upper, t, {{75, E}, {74, E}, {72, Q + Q}});          // tied into 4/4
    // 4/4, A major.
    t = line(upper, t, {{68, T8}, {69, T8}, {71, T8}, {73, Q}, {76, Q}});
    t = line(upper, t, {{78, Q}, {76, Q}, {73, E}, {71, E}, {69, Q}});
    t = line(upper, t, {{68, 2 * Q}, {69, 2 * Q}});
    (void)t;
    auto& lower = p.smf.track().name("Pedal+");
    for (int bar = 0; bar < 4; ++bar) lower.note(static_cast<std::uint32_t>(bar) * BAR4, bar % 2 == 0 ? 48 : 43, BAR4);
    for (int bar = 0; bar < 4; ++bar)
        lower.note(4 * BAR4 + static_cast<std::uint32_t>(bar) * bar34, bar % 2 == 0 ? 46 : 41, bar34);
    const std::uint32_t a = 4 * BAR4 + 4 * bar34;
    lower.note(a, 45, BAR4).note(a + BAR4, 40, BAR4).note(a + 2 * BAR4, 45, BAR4);
    return p;
}

// A band with a percussive track (program 115, wood blocks in General MIDI)
// whose notes are zero-length, a drum kit on channel 10 with short hits,
// and a bass.
Piece drums() {
    Piece p;
    p.name = "band";
    p.title = "percussion with zero-length and very short notes";
    p.smf.track().name("Backbeat").timeSignature(0, 4, 2).keySignature(0, 0);
    auto& blocks = p.smf.track().name("Wood blocks").program(0, 115, 1);
    // Zero length: the note-off (a note-on of velocity 0) follows its note-on at the same time.
    for (std::uint32_t at = 0; at + Q < 4 * BAR4; at += Q) {
        const int key = at % (2 * Q) == 0 ? 76 : 77;
        blocks.noteOn(at, key, 90, 1).noteOn(at, key, 0, 1);
    }
    // A zero-length last note would leave the track's last chord open (status 9).
    blocks.note(4 * BAR4 - Q, 76, Q, 90, 1);
    auto& kit = p.smf.track().name("Drum kit");
    for (std::uint32_t at = 0; at < 4 * BAR4; at += Q) {
        kit.note(at, at % (2 * Q) == 0 ? 36 : 38, 60, 100, 9);  // a 32nd
        kit.note(at + E, 42, 30, 70, 9);                        // a 64th
    }
    auto& bass = p.smf.track().name("Bass");
    for (std::uint32_t b = 0; b < 4 * BAR4; b += BAR4)
        bass.note(b, 36, Q + E).note(b + Q + E, 43, E).note(b + 2 * Q, 40, 2 * Q);
    return p;
}

// Meters whose denominator PMX writes as a note-value digit: 7/16, 2/1
// and 3/32, between 4/4 and 3/8.
Piece meters() {
    Piece p;
    p.name = "meters";
    p.title = "meters of sixteenths, whole notes and 32nds";
    const std::uint32_t bar716 = 7 * S;
    const std::uint32_t bar21 = 2 * BAR4;
    const std::uint32_t bar332 = 3 * S / 2;
    auto& conductor = p.smf.track().name("Odd meters").keySignature(0, 0);
    std::uint32_t at = 0;
    conductor.timeSignature(at, 4, 2);
    at += 2 * BAR4;
    conductor.timeSignature(at, 7, 4);
    at += 2 * bar716;
    conductor.timeSignature(at, 2, 0);
    at += bar21;
    conductor.timeSignature(at, 3, 5);
    at += 2 * bar332;
    conductor.timeSignature(at, 3, 3);
    auto& t = p.smf.track().name("Clarinet");
    std::uint32_t u = line(t, 0, {{60, Q}, {62, Q}, {64, Q}, {65, Q}, {67, 2 * Q}, {65, 2 * Q}});
    for (int bar = 0; bar < 2; ++bar) u = line(t, u, {{64, E}, {62, E}, {60, E + S}});
    u = line(t, u, {{60, BAR4}, {67, BAR4}});
    for (int bar = 0; bar < 2; ++bar) u = line(t, u, {{72, S / 2}, {71, S / 2}, {69, S / 2}});
    line(t, u, {{67, E}, {64, E}, {60, E}, {60, 3 * E}});
    return p;
}

// Drum hits shorter than any note value PMX can write (10 ticks at division
// 480), as a sequencer records them, on channel 10.
Piece hits() {
    Piece p;
    p.name = "hits";
    p.title = "drum hits shorter than a 128th note";
    p.smf.track().name("Short hits").timeSignature(0, 4, 2).keySignature(0, 0);
    auto& kit = p.smf.track().name("Drum kit");
    for (std::uint32_t at = 0; at < 2 * BAR4; at += Q) kit.note(at, at % (2 * Q) == 0 ? 36 : 38, 10, 100, 9);
    return p;
}

// A long piece of 600 measures in 2/4, too long for one pmxab run: it is
// typeset in two measure ranges.
Piece longPiece() {
    Piece p;
    p.name = "long";
    p.title = "600 measures, converted in two ranges";
    p.smf.track().name("Perpetual motion").timeSignature(0, 2, 2).keySignature(0, -3);
    auto& melody = p.smf.track().name("Flute");
    const int pattern[] = {63, 67, 70, 67, 68, 72, 70, 67};
    for (int bar = 0; bar < 600; ++bar)
        for (int i = 0; i < 4; ++i)
            melody.note(static_cast<std::uint32_t>(bar * 4 + i) * E,
                        pattern[(bar % 2) * 4 + i] + (bar % 8 == 7 ? 12 : 0), E);
    auto& bass = p.smf.track().name("Cello");
    for (int bar = 0; bar < 600; ++bar)
        bass.note(static_cast<std::uint32_t>(bar) * 2 * Q, bar % 2 == 0 ? 39 : 44, 2 * Q);
    p.ranges = {{1, 300}, {301, 600}};
    return p;
}

// A C major scale in quarter notes over a conductor track in 4/4.
Piece scale() {
    Piece p;
    p.name = "scale";
    p.title = "a C major scale";
    p.smf.track().name("C major scale").timeSignature(0, 4, 2).keySignature(0, 0).end(3840);
    auto& melody = p.smf.track().name("Piano");
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < 8; ++i) melody.note(static_cast<std::uint32_t>(i) * 480, keys[i], 480);
    return p;
}

// A short piece for piano: a melody over a two-voice left hand, in G major,
// with a tie over the bar line, a triplet, a chord and a meter change.
Piece minuet() {
    Piece p;
    p.name = "minuet";
    p.title = "a little minuet";
    p.smf.track().name("Little minuet").timeSignature(0, 3, 2).keySignature(0, 1).timeSignature(4 * 1440, 2, 2);
    auto& right = p.smf.track().name("Piano right");
    const struct {
        std::uint32_t tick, length;
        int key;
    } melody[] = {
        {0, 480, 74},    {480, 240, 67},  {720, 240, 69},   {960, 240, 71},  {1200, 240, 72},
        {1440, 480, 74}, {1920, 480, 67}, {2400, 480, 67},  {2880, 160, 76}, {3040, 160, 74},
        {3200, 160, 72}, {3360, 480, 71}, {3840, 1440, 74}, {5760, 960, 71}, {6720, 960, 67},
    };
    for (const auto& n : melody) right.note(n.tick, n.key, n.length);
    auto& left = p.smf.track().name("Piano left");
    const std::uint32_t bars[] = {0, 1440, 2880, 4320};
    for (const std::uint32_t bar : bars) {
        left.note(bar, 43, 1440);
        left.note(bar, 55, 960);
        left.note(bar + 960, 54, 480);
    }
    left.note(5760, 43, 1920);
    left.note(5760, 50, 1920);
    left.note(5760, 55, 1920);
    return p;
}

// Played in, as a keyboard records it: in G, gated quarters a few ticks
// late, a triplet, a chord spread over a few ticks, a note of eight ticks,
// and a last bar of held notes that end early. Converted with --quantize.
Piece played() {
    Piece p;
    p.name = "played";
    p.title = "a played-in file";
    p.exampleOptions = {"--quantize"};
    p.smf.track().name("Played").timeSignature(0, 4, 2).keySignature(0, 1);
    auto& keys = p.smf.track().name("Keyboard");
    // Bar 1: quarters G4 A4 B4 C5, each a few ticks late and released early.
    const std::uint32_t late[] = {3, 486, 962, 1445};
    const int melody[] = {67, 69, 71, 72};
    for (int i = 0; i < 4; ++i) keys.note(late[i], melody[i], 440);
    // Bar 2: a triplet of eighths D5 C5 B4, then A4, then a chord G4 B4 D5 spread over twelve ticks.
    const std::uint32_t bar2 = 1920;
    keys.note(bar2 + 2, 74, 150).note(bar2 + 163, 72, 150).note(bar2 + 322, 71, 150);
    keys.note(bar2 + 484, 69, 460);
    keys.note(bar2 + 960, 67, 950).note(bar2 + 965, 71, 945).note(bar2 + 972, 74, 938);
    // Bar 3: G4, a grace of eight ticks before F#4, E4, D4 held to the end but released early.
    const std::uint32_t bar3 = 3840;
    keys.note(bar3 + 1, 67, 230).note(bar3 + 232, 66, 8).note(bar3 + 244, 66, 220);
    keys.note(bar3 + 481, 64, 470).note(bar3 + 962, 62, 900);
    return p;
}

}  // namespace

std::vector<Piece> examplePieces() {
    std::vector<Piece> pieces;
    pieces.push_back(scale());
    pieces.push_back(minuet());
    for (Piece piece : {pianoPair(), choral(), pickup()}) {
        piece.exampleMtx = true;
        pieces.push_back(std::move(piece));
    }
    pieces.push_back(played());
    return pieces;
}

std::vector<Piece> integrationPieces() {
    std::vector<Piece> pieces;
    pieces.push_back(pianoPair());
    pieces.push_back(choral());
    pieces.push_back(pickup());
    pieces.push_back(pickup(true));
    pieces.push_back(changes());
    pieces.push_back(drums());
    pieces.push_back(hits());
    pieces.push_back(meters());
    pieces.push_back(longPiece());
    return pieces;
}

Piece integrationPiece(const std::string& name) {
    for (Piece& p : integrationPieces())
        if (p.name == name) return std::move(p);
    return Piece{};
}

}  // namespace stavix::test
