#pragma once

#include <optional>
#include <string_view>

namespace kelvara {

// The usage lines of a run without arguments.
void PrintUsage();

// The usage lines, then one line for each command and option.
void PrintHelp();

// The tool's version, with the revision of the checkout it was built from.
void PrintVersion();

// Standard error's line for a command word that the tool does not know.
void ReportUnknownWord(const char* shownWord);

// The lines for an argument that reads as an option the tool does not take
// and names no file, with the nearest option if one is near.
void ReportMistypedOption(const char* argument, std::optional<std::string_view> nearest);

}  // namespace kelvara
