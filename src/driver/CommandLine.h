#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "common/NarrowText.h"

namespace kelvara {

enum class RunMode { None = -1, Save = 0, Load = 1, ListMonitors = 2 };

inline constexpr std::size_t kCommandWordField = 40;

// What the command line asks of one run.
struct CommandLine {
    std::array<char, kCommandWordField> commandWord{};  // upper-cased, terminated, zero behind the text
    RunMode mode = RunMode::None;
    NarrowText dumpFileName;
    std::optional<NarrowText> monitor;  // /MONITOR:<which>, the <which> as given
};

// The command word (argument 1), cut to its field and upper-cased, and the
// mode it selects. An argument that could not be converted leaves the word empty.
void ReadCommandWord(CommandLine& commandLine, const std::optional<NarrowText>& argument);

// The options and the dump file name from the arguments after the command
// word; false, reported, when they cannot be taken.
bool ReadOptionsAndFileName(CommandLine& commandLine, std::span<const std::optional<NarrowText>> arguments);

}  // namespace kelvara
