// Display colour calls on Win32: the whole screen's DC (USER32), ICM, colour
// spaces and gamma ramps (GDI32) and the colour management module (mscms).
#include <windows.h>
#include <icm.h>

#include <cstddef>
#include <cwchar>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "display/DisplayCallsWin32.h"

namespace kelvara {

namespace {

struct ReleaseScreenDc {
    void operator()(HDC dc) const { ::ReleaseDC(nullptr, dc); }
};
struct DeleteDeviceDc {
    void operator()(HDC dc) const { ::DeleteDC(dc); }
};

}  // namespace

using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ReleaseScreenDc>;
using DeviceDc = std::unique_ptr<std::remove_pointer_t<HDC>, DeleteDeviceDc>;

struct ScreenState {
    ScreenDc screen;
    DeviceDc primaryDevice;  // made when a gamma call first needs it
};

namespace {

constexpr DWORD kColorSpaceBufferBytes = 1024;
static_assert(sizeof(LOGCOLORSPACEW) <= kColorSpaceBufferBytes);

HDC ScreenDcOf(ScreenHandle screen) { return screen != nullptr ? screen->screen.get() : nullptr; }

// The colour space handle passes through the core as it is.
ColorSpaceHandle ColorSpaceHandleOf(HCOLORSPACE colorSpace)
{
    return reinterpret_cast<ColorSpaceHandle>(colorSpace);
}
HCOLORSPACE HandleOf(ColorSpaceHandle colorSpace) { return reinterpret_cast<HCOLORSPACE>(colorSpace); }

DeviceDc CreatePrimaryDeviceDc()
{
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    for (DWORD i = 0; ::EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
        if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) {
            return DeviceDc(::CreateDCW(device.DeviceName, nullptr, nullptr, nullptr));
        }
    }
    return nullptr;
}

HDC PrimaryDeviceDcOf(ScreenHandle screen)
{
    if (screen == nullptr) {
        return nullptr;
    }
    if (!screen->primaryDevice) {
        screen->primaryDevice = CreatePrimaryDeviceDc();
    }
    return screen->primaryDevice.get();
}

int Win32SelectCMM(std::uint32_t cmmId) { return ::SelectCMM(cmmId); }

ScreenHandle Win32GetDC()
{
    ScreenDc screen(::GetDC(nullptr));
    if (!screen) {
        return nullptr;
    }
    return new ScreenState{std::move(screen), nullptr};
}

void Win32ReleaseDC(ScreenHandle screen) { delete screen; }

int Win32SetICMMode(ScreenHandle screen, int mode) { return ::SetICMMode(ScreenDcOf(screen), mode); }

ColorSpaceHandle Win32GetColorSpace(ScreenHandle screen)
{
    return ColorSpaceHandleOf(::GetColorSpace(ScreenDcOf(screen)));
}

// The record is read only when the call filled it.
bool Win32GetLogColorSpaceW(ColorSpaceHandle colorSpace, std::u16string& lcsFilename)
{
    const auto buffer = std::make_unique<std::byte[]>(kColorSpaceBufferBytes);
    auto* record = reinterpret_cast<LOGCOLORSPACEW*>(buffer.get());
    if (!::GetLogColorSpaceW(HandleOf(colorSpace), record, kColorSpaceBufferBytes)) {
        return false;
    }
    const WCHAR* name = record->lcsFilename;
    lcsFilename.assign(name, name + wcsnlen(name, MAX_PATH));
    return true;
}

bool Win32GetDeviceGammaRamp(ScreenHandle screen, GammaRamp& ramp)
{
    return ::GetDeviceGammaRamp(ScreenDcOf(screen), &ramp) || GetPrimaryDeviceGammaRamp(screen, ramp);
}

// SetDeviceGammaRamp only reads the ramp, whatever its parameter's type says.
bool Win32SetDeviceGammaRamp(ScreenHandle screen, const GammaRamp& ramp)
{
    return ::SetDeviceGammaRamp(ScreenDcOf(screen), const_cast<GammaRamp*>(&ramp)) ||
           SetPrimaryDeviceGammaRamp(screen, ramp);
}

bool Win32EnumDisplayDevicesW(std::vector<MonitorInfo>&) { return false; }

ScreenHandle Win32CreateDCW(const NarrowText&) { return nullptr; }

}  // namespace

bool GetPrimaryDeviceGammaRamp(ScreenHandle screen, GammaRamp& ramp)
{
    const HDC device = PrimaryDeviceDcOf(screen);
    return device != nullptr && ::GetDeviceGammaRamp(device, &ramp);
}

bool SetPrimaryDeviceGammaRamp(ScreenHandle screen, const GammaRamp& ramp)
{
    const HDC device = PrimaryDeviceDcOf(screen);
    return device != nullptr && ::SetDeviceGammaRamp(device, const_cast<GammaRamp*>(&ramp));
}

const DisplayCalls win32DisplayCalls = {
    Win32SelectCMM, Win32EnumDisplayDevicesW,     Win32GetDC, Win32CreateDCW,           Win32ReleaseDC,           Win32SetICMMode,
    Win32GetColorSpace, Win32GetLogColorSpaceW, Win32GetDeviceGammaRamp, Win32SetDeviceGammaRamp,
};

}  // namespace kelvara
