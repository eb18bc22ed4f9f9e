#pragma once

#include <cstdint>
#include <optional>

#include "ramp/FileCalls.h"

namespace kelvara::fake {

// The real POSIX file calls on real files, with failures to order.
struct FakeFiles {
    bool readFails = false;
    bool writeFails = false;
    std::optional<std::uint32_t> writeLimit;  // a short write: at most this many bytes reach the file
    int openFiles = 0;                        // opened and not yet closed
};

// Reset to its defaults before each test.
FakeFiles& Files();

extern const FileCalls fakeFileCalls;

}  // namespace kelvara::fake
