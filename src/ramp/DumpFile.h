#pragma once

#include <span>
#include <vector>

#include "common/GammaRamp.h"
#include "common/NarrowText.h"
#include "ramp/CalibrationFile.h"
#include "ramp/FileCalls.h"
#include "ramp/ProfileCalls.h"

namespace kelvara {

enum class FileOutcome {
    Done,
    Failed,         // reported; what was asked did not happen
    FailedToOpen,   // reported; the file could not be created or opened, nothing was moved
};

// Stores `ramp` in the dump file and prints what came of it.
FileOutcome StoreDumpFile(const FileCalls& files, const GammaRamp& ramp, const NarrowText& dumpFileName);

// Stores an ICC profile as safely as a dump, with a dump's lines ("Write file
// - OK!", "Could not create file (error N)", "Error write to file!").
FileOutcome StoreProfileFile(const FileCalls& files, std::span<const unsigned char> profile,
                             const NarrowText& profileFileName);

enum class NewFileOutcome {
    Done,
    Taken,   // a file of that name is there: nothing was written, nothing said
    Failed,  // reported, with a save's lines
};

// Stores `content` under a name that names no file yet, as safely as a dump:
// written to a new file beside it, flushed and moved to its name in one step
// that never replaces a file, so that the name holds the whole content or
// nothing. `kind` names the file in the lines ("profile").
NewFileOutcome StoreNewFile(const FileCalls& files, std::span<const unsigned char> content,
                            const NarrowText& fileName, const char* kind);

// What a load read, beside its ramp: for a profile made from the file.
struct SourceFile {
    CalibrationKind kind = CalibrationKind::None;  // None: a dump
    std::vector<unsigned char> bytes;             // the whole file
    CurvePlanes curves;                           // at the file's own resolution (a dump's: 256)
};

// Reads the dump file into `ramp`: a dump, or the curves of an ICC profile's
// vcgt tag or of an ArgyllCMS .cal file, each with a line that says what was
// read; and into `source`, when given, what the file held. On failure prints
// why, and `ramp` and `source` are left as they were.
FileOutcome ReadDumpFile(const FileCalls& files, const ProfileCalls& profiles, const NarrowText& dumpFileName,
                         GammaRamp& ramp, SourceFile* source = nullptr);

}  // namespace kelvara
