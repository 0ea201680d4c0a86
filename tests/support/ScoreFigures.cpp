#include "support/ScoreFigures.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace stavix::test {

namespace {

// The diatonic step of a staff's middle line (C0 is 0, middle C 28) for a PMX clef.
int middleLine(char clef) {
    switch (clef) {
        case 's':
        case '1':
            return 32;  // soprano: G4
        case 'm':
        case '2':
            return 30;  // mezzo-soprano: E4
        case 'a':
        case '3':
            return 28;  // alto: C4
        case 'n':
        case '4':
            return 26;  // tenor: A3
        case 'r':
        case '5':
            return 24;  // baritone: F3
        case 'b':
        case '6':
            return 22;  // bass: D3
        case 'f':
        case '7':
            return 36;  // French violin: D5
        case '8':
            return 27;  // treble an octave down: B3
        default:
            return 34;  // treble: B4
    }
}

bool isNoteLetter(char c) {
    return c >= 'a' && c <= 'g';
}

int letterStep(char c) {
    static const std::string LETTERS = "cdefgab";
    return static_cast<int>(LETTERS.find(c));
}

}  // namespace

double ScoreFigures::worstStaffLedgerShare() const {
    double worst = 0;
    for (std::size_t s = 0; s < staffNotes.size(); ++s) worst = std::max(worst, percent(staffLedger[s], staffNotes[s]));
    return worst;
}

double percent(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0.0 : 100.0 * part / whole;
}

ScoreFigures countScoreFigures(const std::string& pmxText) {
    ScoreFigures figures;
    std::istringstream in(pmxText);
    std::string line;
    // The header: two lines of numbers, the instrument names, the clefs.
    // (The first line holds the staves of each instrument too where an instrument has several.)
    std::vector<long> numbers;
    for (int header = 0; header < 2 && std::getline(in, line);) {
        if (!line.empty() && line[0] == '%') continue;
        ++header;
        std::istringstream words(line);
        std::string w;
        while (words >> w) numbers.push_back(std::strtol(w.c_str(), nullptr, 10));
    }
    if (numbers.size() < 12) return figures;
    const long staves = std::max(1L, numbers[0]);
    const long instruments = std::labs(numbers[1]);
    for (long i = 0; i < instruments && std::getline(in, line);) {
        if (!line.empty() && line[0] == '%') continue;
        ++i;
    }
    std::string clefs;
    while (clefs.empty() && std::getline(in, line)) {
        if (!line.empty() && line[0] == '%') continue;
        std::istringstream words(line);
        words >> clefs;
    }
    std::vector<int> middles(static_cast<std::size_t>(staves), middleLine('t'));
    for (std::size_t s = 0; s < middles.size() && s < clefs.size(); ++s) middles[s] = middleLine(clefs[s]);
    figures.staffNotes.assign(middles.size(), 0);
    figures.staffLedger.assign(middles.size(), 0);

    bool inBody = false;
    std::size_t staff = 0;
    bool lastNoteSeen = false;  // a note before the next tie mark
    bool tiedPending = false;   // "(" before the next note
    bool lastTied = false;
    int lastOctave = 4;
    const auto closeNote = [&] {
        if (lastNoteSeen && lastTied) ++figures.tied;
        lastNoteSeen = false;
        lastTied = false;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '%') {
            if (line.rfind("%==========", 0) == 0) inBody = true;
            continue;
        }
        if (!inBody) continue;
        std::istringstream words(line);
        std::string t;
        while (words >> t) {
            if (t == "/") {
                closeNote();
                staff = (staff + 1) % middles.size();
                continue;
            }
            if (t.size() == 2 && t[0] == 'C') {
                middles[staff] = middleLine(t[1]);
                continue;
            }
            if (t == "(") {
                tiedPending = true;
                continue;
            }
            if (t == ")" || (t.size() > 1 && t[0] == 's' && std::isdigit(static_cast<unsigned char>(t[1])))) {
                lastTied = lastTied || lastNoteSeen;
                continue;
            }
            // A printed rest: "r" alone or with its value, dots, "p" (a whole measure) or a move ("+", "-");
            // a blank rest ("rb") holds a place unseen.
            if (t[0] == 'r' && (t.size() == 1 || std::isdigit(static_cast<unsigned char>(t[1])) ||
                                std::string_view("pd+-").find(t[1]) != std::string_view::npos)) {
                ++figures.rests;
                continue;
            }
            const bool chordNote = t[0] == 'z';
            const std::size_t at = chordNote ? 1 : 0;
            if (at >= t.size() || !isNoteLetter(t[at])) continue;
            closeNote();
            std::size_t p = at + 1;
            while (p < t.size() && (t[p] == 's' || t[p] == 'f' || t[p] == 'n')) ++p;
            if (!chordNote && p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) {
                ++p;  // the value
                while (p < t.size() && t[p] == 'd') ++p;
            }
            int octave = lastOctave;
            if (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) {
                octave = t[p] - '0';
            } else {
                while (p < t.size() && (t[p] == '+' || t[p] == '-')) octave += t[p++] == '+' ? 1 : -1;
            }
            if (!chordNote) lastOctave = octave;
            const int step = octave * 7 + letterStep(t[at]);
            ++figures.notes;
            ++figures.staffNotes[staff];
            if (std::abs(step - middles[staff]) >= 12) {
                ++figures.ledger;
                ++figures.staffLedger[staff];
            }
            lastNoteSeen = true;
            lastTied = tiedPending;
            tiedPending = false;
        }
    }
    closeNote();
    return figures;
}

}  // namespace stavix::test
