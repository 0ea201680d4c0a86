/*
 * Writes a score as one file or as several numbered parts, driving the writer through header and
 * measures. open must come before write: it settles the name from which the part names are
 * derived, and creates the file that a split removes again. write plans the parts, then makes one
 * pass over the measures, changing files where a part begins and gathering the limit warning of
 * each finished file.
 */
#include "cli/ScoreOutput.h"

#include <cstdio>
#include <ostream>
#include <vector>

#include "base/Format.h"
#include "writer/ScoreLayout.h"
#include "writer/ScoreWriter.h"

namespace stavix {

Status ScoreOutput::open(const std::string& fileWord, std::ostream& console, std::ostream* warnings) {
    name_ = deriveOutputName(fileWord, settings_.mtxMode ? "mtx" : "pmx");
    if (settings_.score) {
        const std::string fitting = pmxabFileName(name_);
        if (fitting != name_ && warnings != nullptr)
            print(*warnings, "stavix: note: writing %s, since pmxab reads file names of at most %d characters\n",
                  fitting.c_str(), static_cast<int>(PMXAB_NAME_MAX));
        name_ = fitting;
    }
    print(console, "Output filename : %s\n", name_.c_str());
    return writer_.openOutput(name_);
}

Status ScoreOutput::write(std::int32_t first, std::int32_t last, std::int32_t lastTrackWithNotes,
                          std::ostream& console) {
    const bool mtx = settings_.mtxMode;
    std::vector<ScoreLayout::Part> parts;
    if (settings_.score)
        parts = ScoreLayout::planParts(writer_.countStaves(), first, writer_.measureExtents(first, last, mtx));
    // Without --score, or when the plan comes back empty, one part covers the whole range, so the
    // loop below needs no special case.
    if (parts.empty()) parts.push_back(ScoreLayout::Part{first, last, {}});
    const bool asParts = parts.size() > 1;
    if (asParts) {
        // Closed first, because some platforms do not remove a file that is still open.
        writer_.closeOutput();
        std::remove(name_.c_str());  // the parts take its place
    }
    std::string progress;
    std::size_t part = 0;  // the part being written
    // A part's file and header; the first part's header comes before measure 1.
    const auto beginPart = [&]() -> Status {
        const ScoreLayout::Part& p = parts[part];
        if (asParts) {
            // The index has already moved on, so read as a number counted from 1 it names the file
            // just finished: at index 1 that is the first part. Its size is asked for before the
            // next file is opened.
            if (part > 0)
                limitWarnings_ +=
                    ScoreWriter::limitWarning(writer_.outputSize(), writer_.staffCount(), mtx, partName(name_, part));
            const std::string name = partName(name_, part + 1);
            print(console, "%sPart %d of %d : %s (measures %d to %d)\n", part > 0 ? "\n" : "",
                  static_cast<int>(part + 1), static_cast<int>(parts.size()), name.c_str(), p.first, p.last);
            const Status status = writer_.openOutput(name);
            if (status != NO_ERROR) return status;
        }
        if (settings_.score) writer_.setLayout(p.layout, p.first);
        if (mtx) {
            print(console, "Writing M-Tx header... \n");
            writer_.writeMtxHeader(p.first, settings_.mtxStyle ? &*settings_.mtxStyle : nullptr);
        } else {
            print(console, "Writing PMX header... \n");
            writer_.writePmxHeader(p.first);
        }
        print(console, "Writing measures... ");
        return NO_ERROR;
    };
    Status status = beginPart();
    if (status != NO_ERROR) return status;
    for (std::int32_t m = 1; m <= last; ++m) {
        // With parts 1 to 40 and 41 to 80, m = 41 moves the index from 0 to 1 and opens the second
        // file before that measure is written.
        if (part + 1 < parts.size() && m == parts[part + 1].first) {
            ++part;
            status = beginPart();
            if (status != NO_ERROR) return status;
        }
        const std::int32_t start = parts[part].first;
        // Measures before the first part's start go to the writer too, but without a progress
        // mark.
        if (m >= start) {
            progress.clear();  // "[%d] "
            progress += '[';
            appendDecimal(progress, m);
            progress += "] ";
            writeText(console, progress);
        }
        if (mtx) {
            writer_.writeMtxMeasure(m, start, lastTrackWithNotes);
        } else {
            writer_.writePmxMeasure(m, start, lastTrackWithNotes);
        }
    }
    // beginPart has covered the files before the last one; this adds the last part or the single
    // file.
    limitWarnings_ += ScoreWriter::limitWarning(writer_.outputSize(), writer_.staffCount(), mtx,
                                                asParts ? partName(name_, parts.size()) : name_);
    return NO_ERROR;
}

}  // namespace stavix
