// Display colour calls on Win32: the DC of the whole screen (USER32) or of
// one display device, ICM, colour spaces and gamma ramps (GDI32) and the
// colour management module (mscms).
#include <windows.h>
#include <icm.h>

#include <cstddef>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/NarrowTextWin32.h"
#include "display/win32/CalibrationManagementWin32.h"
#include "display/win32/DisplayCallsWin32.h"
#include "display/win32/DisplayDevicesWin32.h"
#include "display/win32/DisplayEventsWin32.h"
#include "display/win32/DisplayPathsWin32.h"
#include "display/win32/MonitorEdidWin32.h"
#include "display/win32/ModeProfileWin32.h"
#include "display/win32/RefusalFactsWin32.h"

namespace kelvara {

namespace {

// GetDC's DC goes back with ReleaseDC, a DC that CreateDCW or
// CreateCompatibleDC made with DeleteDC.
struct FreeDc {
    bool fromGetDc = false;
    void operator()(HDC dc) const
    {
        if (fromGetDc) {
            ::ReleaseDC(nullptr, dc);
        } else {
            ::DeleteDC(dc);
        }
    }
};

using OwnedDc = std::unique_ptr<std::remove_pointer_t<HDC>, FreeDc>;

struct Win32Screen {
    OwnedDc dc;  // the whole screen's, or one display device's
    // On an extended desktop the whole-screen DC refuses gamma ramps while a
    // display device's DC takes them: the whole screen's gamma calls then
    // answer through the primary device's DC, made when they first need it.
    bool wholeScreen = false;
    OwnedDc primaryDevice;
    std::wstring deviceName;  // a display device's; empty for the whole screen
};

constexpr DWORD kColorSpaceBufferBytes = 1024;
static_assert(sizeof(LOGCOLORSPACEW) <= kColorSpaceBufferBytes);

Win32Screen* ScreenOf(ScreenHandle screen) { return StateOf<Win32Screen>(screen); }

HDC DcOf(ScreenHandle screen) { return screen != nullptr ? ScreenOf(screen)->dc.get() : nullptr; }

// The colour space handle passes through the core as it is.
ColorSpaceHandle ColorSpaceHandleOf(HCOLORSPACE colorSpace)
{
    return reinterpret_cast<ColorSpaceHandle>(colorSpace);
}
HCOLORSPACE ColorSpaceOf(ColorSpaceHandle colorSpace) { return reinterpret_cast<HCOLORSPACE>(colorSpace); }

ScreenHandle NewScreen(OwnedDc dc, bool wholeScreen, std::wstring deviceName)
{
    if (!dc) {
        return nullptr;
    }
    return HandleOf(new Win32Screen{std::move(dc), wholeScreen, nullptr, std::move(deviceName)});
}
ScreenHandle WholeScreenOf(OwnedDc dc) { return NewScreen(std::move(dc), true, L""); }
ScreenHandle DisplayDeviceScreenOf(OwnedDc dc, const std::wstring& deviceName)
{
    return NewScreen(std::move(dc), false, deviceName);
}

OwnedDc CreateDeviceDc(const std::wstring& deviceName)
{
    return OwnedDc(::CreateDCW(deviceName.c_str(), nullptr, nullptr, nullptr));
}

// Null for a display device's screen: its gamma is that device's alone.
HDC FallbackDcOf(ScreenHandle handle)
{
    Win32Screen* screen = ScreenOf(handle);
    if (screen == nullptr || !screen->wholeScreen) {
        return nullptr;
    }
    if (!screen->primaryDevice) {
        if (const std::optional<std::wstring> primary = PrimaryDisplayDeviceName()) {
            screen->primaryDevice = CreateDeviceDc(*primary);
        }
    }
    return screen->primaryDevice.get();
}

// GDI is always there to ask.
bool Win32Start(std::string&) { return true; }

int Win32SelectCMM(std::uint32_t cmmId) { return ::SelectCMM(cmmId); }

ScreenHandle Win32GetDC() { return WholeScreenOf(OwnedDc(::GetDC(nullptr), FreeDc{true})); }

// Wine makes a DC even for the name of a display device that is not there,
// so the name is checked against the attached devices first.
ScreenHandle Win32CreateDCW(const NarrowText& deviceName)
{
    const std::optional<std::wstring> wideName = ToWideText(deviceName);
    if (!wideName || !IsAttachedDisplayDevice(*wideName)) {
        return nullptr;
    }
    return DisplayDeviceScreenOf(CreateDeviceDc(*wideName), *wideName);
}

void Win32ReleaseDC(ScreenHandle screen) { delete ScreenOf(screen); }

int Win32SetICMMode(ScreenHandle screen, int mode) { return ::SetICMMode(DcOf(screen), mode); }

ColorSpaceHandle Win32GetColorSpace(ScreenHandle screen) { return ColorSpaceHandleOf(::GetColorSpace(DcOf(screen))); }

// The record is read only when the call filled it.
bool Win32GetLogColorSpaceW(ColorSpaceHandle colorSpace, std::u16string& lcsFilename)
{
    const auto buffer = std::make_unique<std::byte[]>(kColorSpaceBufferBytes);
    auto* record = reinterpret_cast<LOGCOLORSPACEW*>(buffer.get());
    if (!::GetLogColorSpaceW(ColorSpaceOf(colorSpace), record, kColorSpaceBufferBytes)) {
        return false;
    }
    const WCHAR* name = record->lcsFilename;
    lcsFilename.assign(name, name + wcsnlen(name, MAX_PATH));
    return true;
}

bool Win32GetDeviceGammaRamp(ScreenHandle screen, GammaRamp& ramp)
{
    if (::GetDeviceGammaRamp(DcOf(screen), &ramp)) {
        return true;
    }
    const HDC fallback = FallbackDcOf(screen);
    return fallback != nullptr && ::GetDeviceGammaRamp(fallback, &ramp);
}

// SetDeviceGammaRamp only reads the ramp, whatever its parameter's type says.
bool Win32SetDeviceGammaRamp(ScreenHandle screen, const GammaRamp& ramp)
{
    auto* levels = const_cast<GammaRamp*>(&ramp);
    if (::SetDeviceGammaRamp(DcOf(screen), levels)) {
        return true;
    }
    const HDC fallback = FallbackDcOf(screen);
    return fallback != nullptr && ::SetDeviceGammaRamp(fallback, levels);
}

// Each monitor marked with what would make a gamma ramp fail on it, for /MONITORS.
bool Win32ListMonitors(std::vector<MonitorInfo>& monitors)
{
    if (!Win32EnumDisplayDevicesW(monitors)) {
        return false;
    }
    MarkColorFacts(monitors);
    return true;
}

// The events come as the messages of the run's thread, which the Win32
// wait watches for any descriptor but -1.
int Win32GetEventDescriptor() { return WatchDisplayEvents() ? 0 : -1; }

ServerState Win32DispatchEvents()
{
    DispatchThreadMessages();
    return ServerState::answering;
}

SessionEvent Win32TookSessionEvent()
{
    return TakeSessionEvent() ? SessionEvent::unlockedOrResumed : SessionEvent::none;
}

// The whole screen refuses as its fallback, the primary display device, does.
bool Win32GetRefusalFacts(ScreenHandle handle, RefusalFacts& facts)
{
    Win32Screen* screen = ScreenOf(handle);
    if (screen == nullptr) {
        return false;
    }
    if (!screen->wholeScreen) {
        facts = Win32RefusalFacts(screen->dc.get(), screen->deviceName);
        return true;
    }
    const HDC fallback = FallbackDcOf(handle);
    facts = Win32RefusalFacts(fallback != nullptr ? fallback : screen->dc.get(),
                              PrimaryDisplayDeviceName().value_or(L""));
    return true;
}

// The whole screen's profile is its fallback's, the primary display device's.
ModeProfile Win32ColorProfileGetDisplayDefault(ScreenHandle handle, std::u16string& profileName)
{
    const Win32Screen* screen = ScreenOf(handle);
    if (screen == nullptr) {
        return ModeProfile::notAsked;
    }
    const std::wstring deviceName =
        screen->wholeScreen ? PrimaryDisplayDeviceName().value_or(L"") : screen->deviceName;
    return Win32ModeProfile(deviceName, profileName);
}

bool Win32GetSdrWhiteLevel(const NarrowText& deviceName, double& nits)
{
    const std::optional<std::wstring> device = ToWideText(deviceName);
    const std::optional<double> white = device ? SdrWhiteLevelOf(*device) : std::nullopt;
    if (!white) {
        return false;
    }
    nits = *white;
    return true;
}

CalibrationLoader Win32SystemLoadsCalibration()
{
    return CalibrationManagementOn() ? CalibrationLoader::system : CalibrationLoader::none;
}

}  // namespace

ScreenHandle WholeScreenOnMemoryDc() { return WholeScreenOf(OwnedDc(::CreateCompatibleDC(nullptr))); }

const DisplayCalls win32DisplayCalls = {
    .name = "win32",
    .can = {.readsBack = true, .setOutlivesProcess = true, .loadsDefaultProfile = true},
    .Start = Win32Start,
    .EnumDisplayDevicesW = Win32ListMonitors,
    .GetDC = Win32GetDC,
    .CreateDCW = Win32CreateDCW,
    .ReleaseDC = Win32ReleaseDC,
    .GetDeviceGammaRamp = Win32GetDeviceGammaRamp,
    .SetDeviceGammaRamp = Win32SetDeviceGammaRamp,
    .SelectCMM = Win32SelectCMM,
    .SetICMMode = Win32SetICMMode,
    .GetColorSpace = Win32GetColorSpace,
    .GetLogColorSpaceW = Win32GetLogColorSpaceW,
    .GetEventDescriptor = Win32GetEventDescriptor,
    .DispatchEvents = Win32DispatchEvents,
    .TookSessionEvent = Win32TookSessionEvent,
    .GetRefusalFacts = Win32GetRefusalFacts,
    .SystemLoadsCalibration = Win32SystemLoadsCalibration,
    .GetMonitorEdid = Win32GetMonitorEdid,
    .ColorProfileGetDisplayDefault = Win32ColorProfileGetDisplayDefault,
    .GetSdrWhiteLevel = Win32GetSdrWhiteLevel,
};

}  // namespace kelvara
