/*
 * Takes the sung syllables out of a MIDI file's tracks and writes them as lines of lyrics, one
 * entry for each staff in each measure. `read` fills `tracks_` with one list of syllables per file
 * track; `follow` then re-sorts these lists to the note tracks, the order in which `place` reads
 * them. `place` picks a source of words for the single staves, sets its syllables on note onsets
 * with `match`, has `groupsOf` read the notes from the measure's written text, and lets `lineOf`
 * join both into a line. Open ties, open slurs and an unfinished word pass from one measure to the
 * next, so measures must be taken in order.
 */
#include "writer/FileLyrics.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "conductor/MeterMap.h"
#include "notation/MeasureTexts.h"
#include "smf/TrackBuffer.h"
#include "staff/StaffPlan.h"
#include "track/NoteTrack.h"
#include "writer/LyricsList.h"

namespace stavix {

namespace {

// The largest `size_t`, used as "no index": no vector here can reach it.
constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// Only `s` is put in lower case, so `suffix` must be given in lower case: "SONG.KAR" ends with
// ".kar", but a suffix ".KAR" would never match.
bool endsWith(const std::string& s, const char* suffix) {
    const std::string tail(suffix);
    if (s.size() < tail.size()) return false;
    return std::equal(tail.rbegin(), tail.rend(), s.rbegin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// The distinct onsets of a track's notes, in order.
std::vector<std::int32_t> onsetsOf(const NoteTrack& track) {
    // A chord gives one onset. Only neighbours are compared, so this relies on the notes being
    // sorted by their start.
    std::vector<std::int32_t> onsets;
    for (const NoteEvent& n : track.notes())
        if (onsets.empty() || onsets.back() != n.startTick) onsets.push_back(n.startTick);
    return onsets;
}

// The syllables on the onsets they are sung at (an index per onset, NONE for
// none), joined where they find no onset; returns how many found one.
std::size_t match(const std::vector<Syllable>& syllables, const std::vector<std::int32_t>& onsets,
                  std::vector<Syllable>* placed) {
    // One entry for each onset; an entry whose text stays empty means that no syllable starts
    // there.
    if (placed != nullptr) placed->assign(onsets.size(), Syllable{});
    // The first onset still free. It only moves forward, so syllables keep their order and an
    // onset takes one syllable at most.
    std::size_t next = 0;
    std::size_t last = NONE;
    std::size_t found = 0;
    for (const Syllable& s : syllables) {
        // Reckoned in 64 bits, so that a tick near the end of the 32-bit range cannot overflow
        // when the tolerance is taken off or added.
        const std::int64_t low = std::int64_t{s.tick} - FileLyrics::LYRIC_TOLERANCE;
        auto it = std::lower_bound(onsets.begin() + static_cast<std::ptrdiff_t>(next), onsets.end(), low);
        std::size_t best = NONE;
        for (; it != onsets.end() && *it <= std::int64_t{s.tick} + FileLyrics::LYRIC_TOLERANCE; ++it) {
            const auto k = static_cast<std::size_t>(it - onsets.begin());
            // The nearest onset in the window wins; the strict comparison keeps the earlier one
            // when two are equally near.
            if (best == NONE ||
                std::llabs(std::int64_t{*it} - s.tick) < std::llabs(std::int64_t{onsets[best]} - s.tick))
                best = k;
        }
        if (best != NONE) {
            ++found;
            next = best + 1;
            last = best;
            if (placed != nullptr) (*placed)[best] = s;
        } else if (last != NONE && placed != nullptr) {
            // The text goes to the syllable placed last: after "la", a new word "di" gives
            // "la~di", and a syllable within a word is joined without the tie. The hyphen after it
            // then depends on the joined syllable. Syllables before the first placed one have
            // nothing to join and are left out.
            Syllable& before = (*placed)[last];
            before.text += s.beginsWord ? "~" + s.text : s.text;
            before.continuesWord = s.continuesWord;
        }
    }
    return found;
}

}  // namespace

// Reads all buffers, in karaoke mode at once if the name ends in ".kar". Otherwise a karaoke
// header in any track calls for a second pass over all of them, since the words may stand in
// another track than the header. On an error `tracks_` keeps what it held.
Status FileLyrics::read(TimeScale scale, std::span<TrackBuffer> buffers, const std::string& inputName) {
    bool karaoke = endsWith(inputName, ".kar");
    std::vector<TrackLyrics> read(buffers.size());
    for (int pass = 0; pass < 2; ++pass) {
        bool header = false;
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            const Status status = read[i].readFromTrack(scale, buffers[i], karaoke);
            if (status != NO_ERROR) return status;
            header = header || read[i].karaokeHeader();
        }
        // The second pass runs with `karaoke` set and therefore ends here too.
        if (karaoke || !header) break;
        karaoke = true;  // a karaoke file by another name: its words once more
    }
    // Replaced only when every buffer has been read; entry i belongs to buffer i.
    tracks_.clear();
    for (const TrackLyrics& t : read) tracks_.push_back(t.syllables());
    return NO_ERROR;
}

// Also true when there are no tracks at all.
bool FileLyrics::empty() const {
    return std::all_of(tracks_.begin(), tracks_.end(), [](const std::vector<Syllable>& s) { return s.empty(); });
}

// Makes one group of each main note with its chord notes; rests make none. A group is fresh when
// one of its notes at least is not reached from an earlier one, and sung when no earlier slur
// covers it. `openTies` and `slurs` are read and updated, so the caller must keep them from
// measure to measure. "c4 s1 c4 s1" gives a fresh group, then a held one.
std::vector<FileLyrics::Group> FileLyrics::groupsOf(std::string_view text, std::vector<std::int32_t>& openTies,
                                                    std::int32_t& slurs) {
    std::vector<Group> groups;
    bool inGroup = false;
    bool noteOpen = false;     // a note token before the marks that follow it
    bool noteArrives = false;  // a tie arrives at that note
    bool anyFresh = false;
    bool underSlur = false;
    std::int32_t openedHere = 0;  // slurs opened since the last note: the next note is their first
    // Marks follow their note, so whether a note is held is known only when the next note, a rest
    // or the end of the text closes it. One struck note makes the whole chord fresh.
    const auto closeNote = [&] {
        if (noteOpen && !noteArrives) anyFresh = true;
        noteOpen = false;
        noteArrives = false;
    };
    const auto closeGroup = [&] {
        closeNote();
        if (inGroup) groups.push_back(Group{anyFresh, !underSlur});
        inGroup = false;
        anyFresh = false;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\t')) ++at;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\t') ++end;
        const std::string_view t = text.substr(at, end - at);
        at = end;
        // Only blanks were left at the end of the text.
        if (t.empty()) break;
        if (t == "(") {
            ++slurs;
            ++openedHere;
            continue;
        }
        if (t == ")") {
            if (slurs > 0) --slurs;
            noteArrives = noteArrives || noteOpen;
            continue;
        }
        // The same number opens a tie the first time and closes it the second, so a number found
        // in `openTies` arrives at the note just read, and one not found starts there.
        if (t.size() > 1 && t[0] == 's' && t[1] >= '0' && t[1] <= '9') {
            std::int32_t n = 0;
            // The bound on `n` keeps the number below 1000000, so a long run of digits cannot
            // overflow.
            for (std::size_t k = 1; k < t.size() && t[k] >= '0' && t[k] <= '9' && n < 100000; ++k)
                n = n * 10 + (t[k] - '0');
            const auto open = std::find(openTies.begin(), openTies.end(), n);
            if (open != openTies.end()) {
                openTies.erase(open);
                noteArrives = noteArrives || noteOpen;
            } else {
                openTies.push_back(n);
            }
            continue;
        }
        const bool chordNote = t[0] == 'z' && t.size() > 1 && t[1] >= 'a' && t[1] <= 'g';
        const bool mainNote = t[0] >= 'a' && t[0] <= 'g';
        const bool rest = t[0] == 'r';
        // The note before it in the chord is settled first, because its marks end here. A chord
        // note with no main note before it is passed over.
        if (chordNote && inGroup) {
            closeNote();
            noteOpen = true;
            openedHere = 0;
        } else if (mainNote) {
            closeGroup();
            inGroup = true;
            // Slurs opened just before this note do not count, as it is their first: in "( c d", c
            // has 1 - 1 = 0 and is sung, d has 1 - 0 = 1 and is not.
            underSlur = slurs - openedHere > 0;
            noteOpen = true;
            openedHere = 0;
        } else if (rest) {
            closeGroup();
        }
    }
    // The last group has no note or rest after it to close it.
    closeGroup();
    return groups;
}

// Writes the line of one measure. `inWord` tells whether the word goes on from the measure before,
// and is left so for the next. With "Hel", "lo" and an empty syllable on three fresh, sung groups
// the line is "Hel-lo_".
std::string FileLyrics::lineOf(const std::vector<Group>& groups, const std::vector<const Syllable*>& sung,
                               bool& inWord) {
    std::string line;
    bool any = false;        // a part is written
    bool anySung = false;    // a syllable is written
    bool blankLast = false;  // the last part is the hard blank before the first syllable
    std::size_t next = 0;
    for (const Group& g : groups) {
        if (!g.sung) continue;
        // Null for a held note or past the last onset; such a group is written like one with an
        // empty syllable.
        const Syllable* s = g.fresh && next < sung.size() ? sung[next] : nullptr;
        if (g.fresh) ++next;
        if (s != nullptr && !s->text.empty()) {
            if (any) line += inWord ? "-" : " ";
            line += s->text;
            inWord = s->continuesWord;
            any = true;
            anySung = true;
            blankLast = false;
        } else if (inWord) {
            // No hyphen at the start of a line, but the part counts as written: a word carried in,
            // with an empty first part and then "lo", gives "-lo".
            if (any) line += '-';  // a void part within the word
            any = true;
        } else if (!any || blankLast) {
            // Blanks before the first syllable stand apart: two empty groups and then "la" give "~
            // ~ la".
            line += any ? " ~" : "~";
            any = true;
            blankLast = true;
        } else {
            line += '_';  // the word before is held on
        }
    }
    // A measure without a syllable has no line, even within a word; `inWord` stays set, so the
    // word can go on later.
    if (!anySung) return std::string();
    // The word crosses the bar line, so its hyphen closes this line.
    if (inWord) line += '-';
    return line;
}

// Turns `tracks_` from file tracks to note tracks; `fileTrackOf[k]` is the file track that note
// track k came from. To be called once after `read`, as a second call would take the new places
// for file tracks.
void FileLyrics::follow(const std::vector<std::int32_t>& fileTrackOf, std::span<const NoteTrack> tracks) {
    std::vector<std::vector<Syllable>> byFile = std::move(tracks_);
    tracks_.assign(tracks.size(), {});
    std::vector<std::vector<Syllable>> homeless;
    for (std::size_t f = 0; f < byFile.size(); ++f) {
        if (byFile[f].empty()) continue;
        std::size_t with = 0;
        std::size_t at = 0;
        for (std::size_t k = 0; k < tracks.size() && k < fileTrackOf.size(); ++k) {
            if (fileTrackOf[k] != static_cast<std::int32_t>(f) || tracks[k].noteCount == 0) continue;
            ++with;
            at = k;
        }
        // Words move along only if exactly one note track with notes came from their file track.
        // With several, none is preferred, and `place` compares onsets instead.
        if (with == 1) {
            tracks_[at] = std::move(byFile[f]);
        } else {
            homeless.push_back(std::move(byFile[f]));
        }
    }
    // Words without a staff of their own stand at the places of tracks without notes, appended where there are none.
    std::size_t free = 0;
    for (std::vector<Syllable>& words : homeless) {
        while (free < tracks_.size() && (tracks[free].noteCount != 0 || !tracks_[free].empty())) ++free;
        if (free < tracks_.size()) {
            tracks_[free] = std::move(words);
        } else {
            tracks_.push_back(std::move(words));
        }
    }
}

void FileLyrics::place(LyricsList& lyrics, const StaffPlan& plan, std::span<const NoteTrack> tracks,
                       std::span<const MeasureTexts> texts, MeterMap& meter, std::int32_t lastMeasure) const {
    // The staves in the writer's order: a shared pair is one staff (no lyrics), a single track another.
    struct Staff {
        std::size_t track;
        bool single;
    };
    std::vector<Staff> staves;
    const std::size_t count = tracks.size();
    for (const StaffPlan::Staff& staff : plan.staves())
        staves.push_back(Staff{static_cast<std::size_t>(staff.voices.back()), !staff.paired()});
    // The lyrics of each staff: its own track's, else those of a track without a staff of its own.
    std::vector<std::size_t> source(staves.size(), NONE);
    // `tracks_` may be longer than `tracks` where `follow` has appended words, so the larger size
    // is taken.
    std::vector<bool> ownStaff(std::max(count, tracks_.size()), false);
    for (std::size_t k = 0; k < staves.size(); ++k) {
        if (!staves[k].single) continue;
        ownStaff[staves[k].track] = true;
        // Staves with words of their own are settled first, so that the search below offers only
        // the others.
        if (staves[k].track < tracks_.size() && !tracks_[staves[k].track].empty()) source[k] = staves[k].track;
    }
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        if (tracks_[t].empty() || ownStaff[t]) continue;
        std::size_t best = NONE;
        std::size_t bestFound = 0;
        std::size_t bestDistance = 0;
        for (std::size_t k = 0; k < staves.size(); ++k) {
            if (!staves[k].single || source[k] != NONE) continue;
            // Only counts the syllables that find an onset on this staff; nothing is placed yet.
            const std::size_t found = match(tracks_[t], onsetsOf(tracks[staves[k].track]), nullptr);
            const std::size_t s = staves[k].track;
            // For words of track 5, track 4 gives 2, track 6 gives 3 and track 3 gives 4, so no
            // two tracks are equally far.
            const std::size_t distance = s < t ? 2 * (t - s) : 2 * (s - t) + 1;  // before on equal distance
            // Most syllables placed wins, then the nearest track. A staff where none finds an
            // onset is never chosen, so words that fit nowhere are not written.
            if (found > bestFound || (found == bestFound && found > 0 && distance < bestDistance)) {
                best = k;
                bestFound = found;
                bestDistance = distance;
            }
        }
        // The staff is now taken: tracks earlier in `tracks_` choose first.
        if (best != NONE) source[best] = t;
    }

    // Every staff's lines, measure by measure.
    std::vector<std::vector<std::string>> lines(staves.size());
    for (std::size_t k = 0; k < staves.size(); ++k) {
        if (source[k] == NONE) continue;
        const NoteTrack& track = tracks[staves[k].track];
        const std::vector<std::int32_t> onsets = onsetsOf(track);
        std::vector<Syllable> placed;
        match(tracks_[source[k]], onsets, &placed);
        // The lines end with the measure of the last syllable placed.
        std::int32_t lastSung = 0;
        for (std::size_t o = placed.size(); o-- > 0;)
            if (!placed[o].text.empty()) {
                lastSung = std::min(meter.measureAt(onsets[o]), lastMeasure);
                break;
            }
        // These three live outside the measure loop, because ties, slurs and words may cross bar
        // lines.
        std::vector<std::int32_t> openTies;
        std::int32_t slurs = 0;
        bool inWord = false;
        std::size_t onset = 0;
        lines[k].resize(static_cast<std::size_t>(std::max(lastSung, 0)));
        for (std::int32_t m = 1; m <= lastSung; ++m) {
            // A measure holds the onsets from `begin` up to but not including `end`; a note on the
            // bar line belongs to the next one.
            const std::int32_t begin = meter.tickAt(m, 1, 0);
            const std::int32_t end = meter.tickAt(m + 1, 1, 0);
            while (onset < onsets.size() && onsets[onset] < begin) ++onset;
            std::vector<const Syllable*> sung;
            for (; onset < onsets.size() && onsets[onset] < end; ++onset) sung.push_back(&placed[onset]);
            const std::string_view text = texts[staves[k].track].measure(m).text;
            std::vector<Group> groups = groupsOf(text, openTies, slurs);
            // Groups taken for new notes beyond the onsets (ties from before the first written measure) are held notes.
            std::size_t fresh = 0;
            for (const Group& g : groups) fresh += g.fresh ? 1 : 0;
            // Taken from the front, where notes held over from before stand: with two fresh groups
            // and one onset, the first becomes held.
            for (std::size_t g = 0; g < groups.size() && fresh > sung.size(); ++g)
                if (groups[g].fresh) {
                    groups[g].fresh = false;
                    --fresh;
                }
            lines[k][static_cast<std::size_t>(m - 1)] = lineOf(groups, sung, inWord);
        }
    }
    // After the last line, none: the list's end writes no more lyrics.
    std::size_t measures = 0;
    for (const std::vector<std::string>& l : lines) measures = std::max(measures, l.size());
    for (std::size_t m = 0; m < measures; ++m)
        for (std::size_t k = 0; k < staves.size(); ++k) {
            // Each staff gets an entry in every measure up to the longest list, a blank one where
            // it has no line, so that the entries stay in step with the staves.
            const std::string* line = m < lines[k].size() ? &lines[k][m] : nullptr;
            lyrics.append(line == nullptr || line->empty() ? std::string(" \n") : *line + "\n");
        }
}

}  // namespace stavix
