// The Wayland backend lives in a module of its own (kelvara-wayland.so),
// loaded when WAYLAND_DISPLAY is set: linked in, libwayland-client and the
// libffi it brings would be loaded by every run, X11's too, a sixth of a
// run's time. This table passes each call on to the module's.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "display/DisplayCalls.h"
#include "display/ToolModule.h"

namespace kelvara {

namespace {

constexpr const char* kModuleName = "kelvara-wayland.so";
constexpr const char* kModuleTable = "kelvaraWaylandDisplayCalls";

const DisplayCalls* module = nullptr;

bool ModuleStart(std::string& reason)
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') {
        return false;
    }
    std::string error;
    void* library = OpenToolModule(kModuleName, error);
    if (library != nullptr) {
        module = static_cast<const DisplayCalls*>(dlsym(library, kModuleTable));
    }
    if (module == nullptr) {
        reason = "cannot load the Wayland backend: " + (library != nullptr ? std::string(kModuleTable) + " missing" : error);
        return false;
    }
    return module->Start(reason);
}

int ModuleSelectCMM(std::uint32_t cmmId) { return module->SelectCMM(cmmId); }
bool ModuleEnumDisplayDevicesW(std::vector<MonitorInfo>& monitors) { return module->EnumDisplayDevicesW(monitors); }
ScreenHandle ModuleGetDC() { return module->GetDC(); }
ScreenHandle ModuleCreateDCW(const NarrowText& deviceName) { return module->CreateDCW(deviceName); }
void ModuleReleaseDC(ScreenHandle screen) { module->ReleaseDC(screen); }
int ModuleSetICMMode(ScreenHandle screen, int mode) { return module->SetICMMode(screen, mode); }
ColorSpaceHandle ModuleGetColorSpace(ScreenHandle screen) { return module->GetColorSpace(screen); }
bool ModuleGetLogColorSpaceW(ColorSpaceHandle colorSpace, std::u16string& lcsFilename)
{
    return module->GetLogColorSpaceW(colorSpace, lcsFilename);
}
bool ModuleGetDeviceGammaRamp(ScreenHandle screen, GammaRamp& ramp) { return module->GetDeviceGammaRamp(screen, ramp); }
bool ModuleSetDeviceGammaRamp(ScreenHandle screen, const GammaRamp& ramp)
{
    return module->SetDeviceGammaRamp(screen, ramp);
}
bool ModuleHoldsRamp(ScreenHandle screen) { return module->HoldsRamp(screen); }
int ModuleGetEventDescriptor() { return module->GetEventDescriptor(); }
bool ModuleDispatchEvents() { return module->DispatchEvents(); }

}  // namespace

// The module's table says the same of itself; the core reads it here.
const DisplayCalls waylandDisplayCalls = {
    "wayland",
    {.readsBack = false, .setOutlivesProcess = false},
    ModuleStart,
    ModuleSelectCMM,
    ModuleEnumDisplayDevicesW,
    ModuleGetDC,
    ModuleCreateDCW,
    ModuleReleaseDC,
    ModuleSetICMMode,
    ModuleGetColorSpace,
    ModuleGetLogColorSpaceW,
    ModuleGetDeviceGammaRamp,
    ModuleSetDeviceGammaRamp,
    ModuleHoldsRamp,
    ModuleGetEventDescriptor,
    ModuleDispatchEvents,
};

}  // namespace kelvara
