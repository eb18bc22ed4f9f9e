#include "driver/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace kelvara {

namespace {

constexpr std::size_t kDumpFileNameLimit = 255;
constexpr const char* kDefaultDumpFileName = "ClorsRamp.dat";

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Compared with their terminators, so only the whole word matches.
RunMode ModeOf(const std::array<char, kCommandWordField>& commandWord)
{
    constexpr struct {
        const char* word;
        RunMode mode;
    } kWords[] = {{"/SET", RunMode::Load}, {"/WRITE", RunMode::Save}, {"/MONITORS", RunMode::ListMonitors}};
    for (const auto& known : kWords) {
        if (std::memcmp(commandWord.data(), known.word, std::strlen(known.word) + 1) == 0) {
            return known.mode;
        }
    }
    return RunMode::None;
}

struct Option {
    std::string_view prefix;  // upper case, the colon included
    std::optional<NarrowText> CommandLine::*value;
};

constexpr Option kOptions[] = {
    {"/MONITOR:", &CommandLine::monitor},
};

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view upperPrefix)
{
    return text.size() >= upperPrefix.size() &&
           std::equal(upperPrefix.begin(), upperPrefix.end(), text.begin(),
                      [](char p, char c) { return p == AsciiUpper(c); });
}

const Option* OptionOf(const std::optional<NarrowText>& argument)
{
    if (!argument) {
        return nullptr;
    }
    for (const Option& option : kOptions) {
        if (StartsWithIgnoringAsciiCase(*argument, option.prefix)) {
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
        std::printf("Option %.*s is given twice!\r\n", static_cast<int>(prefix.size()), prefix.data());
        return false;
    }
    if (argument.size() == prefix.size()) {
        std::printf("Option %.*s needs a value after the colon!\r\n", static_cast<int>(prefix.size()), prefix.data());
        return false;
    }
    value = argument.substr(prefix.size());
    return true;
}

// A name is never cut: a cut name would save to, or load from, another file.
bool TakeDumpFileName(CommandLine& commandLine, const std::optional<NarrowText>& argument)
{
    if (!argument) {
        std::printf("Dump file name cannot be written in the code page of this system!\r\n");
        return false;
    }
    if (argument->size() > kDumpFileNameLimit) {
        std::printf("Dump file name is longer than %d bytes!\r\n", static_cast<int>(kDumpFileNameLimit));
        return false;
    }
    commandLine.dumpFileName = *argument;
    return true;
}

}  // namespace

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
// other one the dump file, further ones ignored.
bool ReadOptionsAndFileName(CommandLine& commandLine, std::span<const std::optional<NarrowText>> arguments)
{
    bool haveFileName = false;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        if (const Option* option = OptionOf(arguments[i])) {
            if (!TakeOption(commandLine, *option, *arguments[i])) {
                return false;
            }
        } else if (!haveFileName) {
            if (!TakeDumpFileName(commandLine, arguments[i])) {
                return false;
            }
            haveFileName = true;
        }
    }
    if (!haveFileName) {
        commandLine.dumpFileName = kDefaultDumpFileName;
    }
    return true;
}

}  // namespace kelvara
