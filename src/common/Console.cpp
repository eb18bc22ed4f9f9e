#include "common/Console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kelvara {

namespace {

OutputMode mode = OutputMode::Normal;
std::string lastOutcome;
bool documentPrinted = false;

std::string Formatted(const char* format, std::va_list arguments)
{
    std::va_list again;
    va_copy(again, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, arguments);
    std::string text;
    if (size > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<std::size_t>(size));
    }
    va_end(again);
    return text;
}

// The line as the document shows it: without the trailing spaces and line end
// that the console lines carry.
std::string WithoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

}  // namespace

void SetOutputMode(OutputMode newMode)
{
    mode = newMode;
    lastOutcome.clear();
    documentPrinted = false;
}

OutputMode CurrentOutputMode() { return mode; }

void PrintReport(const char* format, ...)
{
    if (mode != OutputMode::Normal) {
        return;
    }
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}

void PrintOutcome(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    if (mode == OutputMode::Json) {
        lastOutcome = WithoutLineEnd(Formatted(format, arguments));
    } else {
        std::vprintf(format, arguments);
    }
    va_end(arguments);
}

void PrintDocument(const std::string& document)
{
    std::fwrite(document.data(), 1, document.size(), stdout);
    documentPrinted = true;
}

bool DocumentPrinted() { return documentPrinted; }

const std::string& LastOutcome() { return lastOutcome; }

}  // namespace kelvara
