#include "driver/CommandLine.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/AsciiText.h"
#include "common/Console.h"

namespace kelvara {

namespace {

constexpr std::size_t kDumpFileNameLimit = 255;
constexpr const char* kDefaultDumpFileName = "ClorsRamp.dat";
constexpr std::uint32_t kDefaultKeepInterval = 2000;

constexpr CommandWord kWords[] = {
    {"/SET", RunMode::Load},
    {"/WRITE", RunMode::Save},
    {"/MONITORS", RunMode::ListMonitors},
    {"/CHECK", RunMode::Check},
    {"/RESET", RunMode::Reset},
    {"/KEEP", RunMode::Keep},
    {"/EXPORT", RunMode::Export},
    {"/INSTALL", RunMode::Install},
    {"/UNINSTALL", RunMode::Uninstall},
    {"/?", RunMode::Help},
    {"/HELP", RunMode::Help},
    {"-H", RunMode::Help},
    {"--HELP", RunMode::Help},
    {"/VERSION", RunMode::Version},
    {"--VERSION", RunMode::Version},
};

// Compared with their terminators, so only the whole word matches.
RunMode ModeOf(const std::array<char, kCommandWordField>& commandWord)
{
    for (const CommandWord& known : kWords) {
        if (std::memcmp(commandWord.data(), known.word, std::strlen(known.word) + 1) == 0) {
            return known.mode;
        }
    }
    return RunMode::None;
}

struct Option {
    std::string_view prefix;  // upper case, the colon included
    std::optional<NarrowText> CommandLine::*value;
    // The one command that takes it, where it is that command's alone: the
    // others take such an argument as their file name, as they always did.
    std::optional<RunMode> onlyFor = std::nullopt;
};

constexpr Option kOptions[] = {
    {"/MONITOR:", &CommandLine::monitor},
    {"/EVERY:", &CommandLine::every},
    {"/TO:", &CommandLine::to, RunMode::Export},
};

// An option without a value, matched whole.
struct Flag {
    std::string_view word;  // upper case
    bool CommandLine::*value;
    // The commands that take it, and their names for the line that refuses
    // it to another; empty: every command.
    std::span<const RunMode> onlyFor = {};
    std::string_view takenBy = "";
};

constexpr RunMode kJsonCommands[] = {RunMode::ListMonitors, RunMode::Check};
constexpr RunMode kExportCommand[] = {RunMode::Export};

constexpr Flag kFlags[] = {
    {"/QUIET", &CommandLine::quiet},
    {"/JSON", &CommandLine::json, kJsonCommands, "/MONITORS and /CHECK"},
    {"/MHC2", &CommandLine::mhc2, kExportCommand, "/EXPORT"},
};

bool TakesFlags(RunMode mode) { return mode != RunMode::None && mode != RunMode::Help && mode != RunMode::Version; }

const Flag* FlagOf(const std::optional<NarrowText>& argument)
{
    if (!argument) {
        return nullptr;
    }
    for (const Flag& flag : kFlags) {
        if (EqualIgnoringAsciiCase(*argument, flag.word)) {
            return &flag;
        }
    }
    return nullptr;
}

bool FlagGiven(std::string_view word, RunMode mode, std::span<const std::optional<NarrowText>> arguments)
{
    if (!TakesFlags(mode)) {
        return false;
    }
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const Flag* flag = FlagOf(arguments[i]);
        if (flag != nullptr && flag->word == word) {
            return true;
        }
    }
    return false;
}

bool TakeFlag(CommandLine& commandLine, const Flag& flag)
{
    const std::string_view word = flag.word;
    if (!flag.onlyFor.empty() && std::ranges::find(flag.onlyFor, commandLine.mode) == flag.onlyFor.end()) {
        PrintOutcome("Option %.*s is taken by %.*s only!\r\n", static_cast<int>(word.size()), word.data(),
                     static_cast<int>(flag.takenBy.size()), flag.takenBy.data());
        return false;
    }
    bool& value = commandLine.*flag.value;
    if (value) {
        PrintOutcome("Option %.*s is given twice!\r\n", static_cast<int>(word.size()), word.data());
        return false;
    }
    value = true;
    return true;
}

const Option* OptionOf(const std::optional<NarrowText>& argument, RunMode mode)
{
    if (!argument) {
        return nullptr;
    }
    for (const Option& option : kOptions) {
        if ((!option.onlyFor || *option.onlyFor == mode) && StartsWithIgnoringAsciiCase(*argument, option.prefix)) {
            return &option;
        }
    }
    return nullptr;
}

bool TakeOption(CommandLine& commandLine, const Option& option, const NarrowText& argument)
{
    std::optional<NarrowText>& value = commandLine.*option.value;
    const std::string_view prefix = option.prefix;
    if (value) {
        PrintOutcome("Option %.*s is given twice!\r\n", static_cast<int>(prefix.size()), prefix.data());
        return false;
    }
    if (argument.size() == prefix.size()) {
        PrintOutcome("Option %.*s needs a value after the colon!\r\n", static_cast<int>(prefix.size()), prefix.data());
        return false;
    }
    value = argument.substr(prefix.size());
    return true;
}

// A name is never cut: a cut name would save to, or load from, another file.
bool TakeDumpFileName(CommandLine& commandLine, const std::optional<NarrowText>& argument)
{
    if (!argument) {
        PrintOutcome("Dump file name cannot be written in the code page of this system!\r\n");
        return false;
    }
    if (argument->size() > kDumpFileNameLimit) {
        PrintOutcome("Dump file name is longer than %d bytes!\r\n", static_cast<int>(kDumpFileNameLimit));
        return false;
    }
    commandLine.dumpFileName = *argument;
    return true;
}

bool AllDigits(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Digits with at most one decimal point; exact against the bounds, digits
// after the thousandths dropped.
std::optional<std::uint32_t> MillisecondsOf(std::string_view seconds)
{
    const std::size_t point = seconds.find('.');
    std::string_view whole = seconds.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? "" : seconds.substr(point + 1);
    if (whole.size() + fraction.size() == 0 || !AllDigits(whole) || !AllDigits(fraction)) {
        return std::nullopt;
    }
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.size() > 4) {
        return std::nullopt;
    }
    std::uint32_t wholeSeconds = 0;
    for (const char c : whole) {
        wholeSeconds = wholeSeconds * 10 + static_cast<std::uint32_t>(c - '0');
    }
    std::uint32_t thousandths = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        thousandths = thousandths * 10 + (i < fraction.size() ? static_cast<std::uint32_t>(fraction[i] - '0') : 0);
    }
    const bool fractionIsZero = fraction.find_first_not_of('0') == std::string_view::npos;
    if (wholeSeconds > 3600 || (wholeSeconds == 3600 && !fractionIsZero) || (wholeSeconds == 0 && thousandths < 100)) {
        return std::nullopt;
    }
    return wholeSeconds * 1000 + thousandths;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The edits (a letter put in, left out or changed) from one word to the other,
// without regard to ASCII case.
std::size_t EditDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t changed = diagonal + (AsciiUpper(a[i - 1]) == AsciiUpper(b[j - 1]) ? 0 : 1);
            row[j] = std::min({changed, above + 1, row[j - 1] + 1});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

bool AsksForQuiet(RunMode mode, std::span<const std::optional<NarrowText>> arguments)
{
    return FlagGiven("/QUIET", mode, arguments);
}

bool AsksForJson(RunMode mode, std::span<const std::optional<NarrowText>> arguments)
{
    return FlagGiven("/JSON", mode, arguments);
}

bool IsOption(const NarrowText& argument, RunMode mode)
{
    return OptionOf(argument, mode) != nullptr || FlagOf(argument) != nullptr;
}

bool HasTheShapeOfAnOption(std::string_view argument)
{
    if (argument.size() < 2 || argument[0] != '/' || argument.find('/', 1) != std::string_view::npos) {
        return false;
    }
    const std::string_view word = argument.substr(1, argument.find(':') - 1);
    return !word.empty() && std::ranges::all_of(word, IsAsciiLetter);
}

std::optional<std::string_view> NearestOption(std::string_view argument, RunMode mode)
{
    const std::string_view word = argument.substr(0, argument.find(':'));
    std::optional<std::string_view> nearest;
    std::size_t nearestDistance = 3;
    for (const Option& option : kOptions) {
        if (option.onlyFor && *option.onlyFor != mode) {
            continue;
        }
        const std::size_t distance = EditDistance(word, option.prefix.substr(0, option.prefix.size() - 1));
        if (distance < nearestDistance) {
            nearest = option.prefix;
            nearestDistance = distance;
        }
    }
    for (const Flag& flag : kFlags) {
        const std::size_t distance = EditDistance(argument, flag.word);
        if (distance < nearestDistance) {
            nearest = flag.word;
            nearestDistance = distance;
        }
    }
    return nearest;
}

std::span<const CommandWord> CommandWords() { return kWords; }

std::vector<std::string_view> OptionPrefixes()
{
    std::vector<std::string_view> prefixes;
    for (const Option& option : kOptions) {
        prefixes.push_back(option.prefix);
    }
    for (const Flag& flag : kFlags) {
        prefixes.push_back(flag.word);
    }
    return prefixes;
}

// The field keeps its last byte for the terminator: longer words are cut.
void ReadCommandWord(CommandLine& commandLine, const std::optional<NarrowText>& argument)
{
    if (argument) {
        std::memcpy(commandLine.commandWord.data(), argument->data(),
                    std::min(argument->size(), kCommandWordField - 1));
    }
    for (char& byte : commandLine.commandWord) {
        byte = AsciiUpper(byte);
    }
    commandLine.mode = ModeOf(commandLine.commandWord);
}

// Arguments after the command word: options wherever they stand, the first
// other one the dump file, further ones ignored (all of them by /RESET and
// /UNINSTALL, which use no file).
bool ReadOptionsAndFileName(CommandLine& commandLine, std::span<const std::optional<NarrowText>> arguments)
{
    const bool takesFileName = commandLine.mode != RunMode::Reset && commandLine.mode != RunMode::Uninstall;
    bool haveFileName = false;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        if (const Option* option = OptionOf(arguments[i], commandLine.mode)) {
            if (!TakeOption(commandLine, *option, *arguments[i])) {
                return false;
            }
        } else if (const Flag* flag = TakesFlags(commandLine.mode) ? FlagOf(arguments[i]) : nullptr) {
            if (!TakeFlag(commandLine, *flag)) {
                return false;
            }
        } else if (!haveFileName && takesFileName) {
            if (!TakeDumpFileName(commandLine, arguments[i])) {
                return false;
            }
            haveFileName = true;
        }
    }
    if (!haveFileName && takesFileName) {
        commandLine.dumpFileName = kDefaultDumpFileName;
    }
    return true;
}

std::optional<std::uint32_t> KeepInterval(const CommandLine& commandLine)
{
    if (!commandLine.every) {
        return kDefaultKeepInterval;
    }
    const std::optional<std::uint32_t> milliseconds = MillisecondsOf(*commandLine.every);
    if (!milliseconds) {
        PrintOutcome("Option /EVERY: takes seconds from 0.1 to 3600, not '%s'!\r\n", commandLine.every->c_str());
    }
    return milliseconds;
}

}  // namespace kelvara
