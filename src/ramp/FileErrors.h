#pragma once

#include <cstddef>

#include "common/NarrowText.h"
#include "ramp/FileCalls.h"

namespace kelvara {

// The steps of a transfer that fail with a code of the platform.
enum class FileStep {
    OpenDump,   // a save opens the dump that is there, to read and write it
    CreateNew,  // a save creates its new file in the dump's folder
    Replace,    // a save writes and flushes its new file and moves it over the dump
    OpenRead,   // a load opens the file to read it
};

// The line on standard error that says why `step` failed on `fileName` with
// the platform's code `error`; none when the code says nothing more than its
// number, or when the platform layer has said why itself. `kind` names what
// a save writes: "dump", or "profile".
void ExplainFileError(const FileCalls& files, FileStep step, const NarrowText& fileName, int error,
                      const char* kind = "dump");

// The line on standard error that says how large a refused file is, and what
// files are taken. `more` is true when the file holds more than `size` bytes.
void ExplainNotADump(const NarrowText& fileName, std::size_t size, bool more);

}  // namespace kelvara
