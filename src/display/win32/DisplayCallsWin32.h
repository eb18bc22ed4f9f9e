#pragma once

#include "display/DisplayCalls.h"

namespace kelvara {

// The display colour calls of Windows: GDI, USER32 and mscms.
extern const DisplayCalls win32DisplayCalls;

// A screen that win32DisplayCalls takes as the whole screen, with its
// fallback to the primary display device's DC, but on a memory DC, which
// refuses gamma ramps as the whole-screen DC of an extended desktop does
// (Windows 10 1903 on): the Wine tests make the gamma calls answer through
// the fallback alone with it. Released with win32DisplayCalls.ReleaseDC.
ScreenHandle WholeScreenOnMemoryDc();

}  // namespace kelvara
