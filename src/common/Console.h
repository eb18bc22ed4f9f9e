#pragma once

// Standard output's lines, through one place, so that /QUIET and /JSON can
// leave out what they leave out without every stage knowing of them.
#include <string>

#if defined(__MINGW32__)
#define KELVARA_PRINTF_FORMAT(formatAt, firstAt) [[gnu::format(gnu_printf, formatAt, firstAt)]]
#else
#define KELVARA_PRINTF_FORMAT(formatAt, firstAt) [[gnu::format(printf, formatAt, firstAt)]]
#endif

namespace kelvara {

enum class OutputMode {
    Normal,  // every line
    Quiet,   // the lines that say what was done or what failed
    Json,    // one JSON document, written by the command itself
};

// Set at the start of each run.
void SetOutputMode(OutputMode mode);
OutputMode CurrentOutputMode();

// A line that reports state (the banner, the file and word lines, the
// colour report, the listing, the end line): printed in Normal mode only.
KELVARA_PRINTF_FORMAT(1, 2) void PrintReport(const char* format, ...);

// A line that says what was done or what failed: printed in Normal and
// Quiet mode; under Json kept, the last one, for the document.
KELVARA_PRINTF_FORMAT(1, 2) void PrintOutcome(const char* format, ...);

// The run's one JSON document, under Json.
void PrintDocument(const std::string& document);
bool DocumentPrinted();

// The last outcome line held back under Json, without its line end; empty
// when there was none this run.
const std::string& LastOutcome();

}  // namespace kelvara
