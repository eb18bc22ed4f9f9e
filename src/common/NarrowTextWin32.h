#pragma once

#include <optional>
#include <string>

#include "common/NarrowText.h"

namespace kelvara {

// Takes the ANSI code page of the thread's locale as the code page of every
// conversion of this run, so that one run never mixes two code pages.
void FixConversionCodePage();

// NarrowText to UTF-16. No text when the code page cannot give it exactly.
std::optional<std::wstring> ToWideText(const NarrowText& narrow);

}  // namespace kelvara
