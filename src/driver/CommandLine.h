#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/NarrowText.h"

namespace kelvara {

enum class RunMode {
    None = -1,
    Save = 0,
    Load = 1,
    ListMonitors = 2,
    Check = 3,
    Reset = 4,
    Keep = 5,
    Help = 6,
    Version = 7,
    Export = 8,
    Install = 9,
    Uninstall = 10,
};

inline constexpr std::size_t kCommandWordField = 40;

// What the command line asks of one run.
struct CommandLine {
    std::array<char, kCommandWordField> commandWord{};  // upper-cased, terminated, zero behind the text
    RunMode mode = RunMode::None;
    NarrowText dumpFileName;
    std::optional<NarrowText> monitor;  // /MONITOR:<which>, the <which> as given
    std::optional<NarrowText> every;    // /EVERY:<seconds>, the <seconds> as given
    std::optional<NarrowText> to;       // /TO:<file> of /EXPORT, the <file> as given
    bool quiet = false;                 // /QUIET: only the lines that say what was done
    bool json = false;                  // /JSON: one JSON document on standard output
    bool mhc2 = false;                  // /MHC2 of /EXPORT: the profile's Advanced Color form
};

// A command word that the tool takes, upper-case, and the mode it selects.
struct CommandWord {
    const char* word;
    RunMode mode;
};

// Every command word, and every option's prefix with its colon, that the tool takes.
std::span<const CommandWord> CommandWords();
std::vector<std::string_view> OptionPrefixes();

// Whether /QUIET or /JSON stands among the arguments after the command word,
// which decides the run's first line already; the other arguments are read
// later. The commands that print no state (help, version) and an unknown
// word take them as they take any argument.
bool AsksForQuiet(RunMode mode, std::span<const std::optional<NarrowText>> arguments);
bool AsksForJson(RunMode mode, std::span<const std::optional<NarrowText>> arguments);

// Whether an argument is one of the options that the command of `mode` takes.
bool IsOption(const NarrowText& argument, RunMode mode);

// Whether an argument reads as an option: a slash and letters, then nothing
// or a colon and a value without a slash of its own ("/MONITR:2").
bool HasTheShapeOfAnOption(std::string_view argument);

// The option of the command of `mode` whose word is within two letters of the
// argument's, if one is.
std::optional<std::string_view> NearestOption(std::string_view argument, RunMode mode);

// The command word (argument 1), cut to its field and upper-cased, and the
// mode it selects. An argument that could not be converted leaves the word empty.
void ReadCommandWord(CommandLine& commandLine, const std::optional<NarrowText>& argument);

// The options and the dump file name from the arguments after the command
// word; false, reported, when they cannot be taken. /RESET takes no file name.
bool ReadOptionsAndFileName(CommandLine& commandLine, std::span<const std::optional<NarrowText>> arguments);

// The interval of /KEEP in milliseconds: /EVERY:'s seconds, 2 s without it;
// none, reported, when they are not a decimal number from 0.1 to 3600.
std::optional<std::uint32_t> KeepInterval(const CommandLine& commandLine);

}  // namespace kelvara
