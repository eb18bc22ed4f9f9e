#include <windows.h>
#include <setupapi.h>
// After <setupapi.h>: the monitors' class GUID defined here.
#include <initguid.h>
#include <devguid.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "display/win32/ColorManagementWin32.h"
#include "display/win32/MonitorEdidWin32.h"

namespace kelvara {

namespace {

// A base block and at most 255 extension blocks of 128 bytes.
constexpr DWORD kLongestEdid = 256 * 128;

struct DestroyDeviceList {
    void operator()(HDEVINFO list) const { ::SetupDiDestroyDeviceInfoList(list); }
};
using DeviceList = std::unique_ptr<std::remove_pointer_t<HDEVINFO>, DestroyDeviceList>;

struct CloseKey {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, CloseKey>;

// "{class}\instance", the driver key of the monitor device: the last two
// parts of a DeviceID "MONITOR\hardware id\{class}\instance".
std::optional<std::wstring> DriverKeyOf(const std::wstring& deviceId)
{
    const std::size_t last = deviceId.rfind(L'\\');
    const std::size_t classStart = last == std::wstring::npos || last == 0 ? std::wstring::npos
                                                                           : deviceId.rfind(L'\\', last - 1);
    if (classStart == std::wstring::npos) {
        return std::nullopt;
    }
    return deviceId.substr(classStart + 1);
}

bool ReadEdid(HKEY key, std::vector<unsigned char>& edid)
{
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key, L"EDID", nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY ||
        size == 0 || size > kLongestEdid) {
        return false;
    }
    std::vector<unsigned char> bytes(size);
    if (::RegQueryValueExW(key, L"EDID", nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) {
        return false;
    }
    bytes.resize(size);
    edid = std::move(bytes);
    return true;
}

}  // namespace

bool Win32GetMonitorEdid(const NarrowText& deviceName, std::vector<unsigned char>& edid)
{
    const std::optional<std::wstring> deviceId = MonitorDeviceId(deviceName);
    const std::optional<std::wstring> driverKey = deviceId ? DriverKeyOf(*deviceId) : std::nullopt;
    if (!driverKey) {
        return false;
    }
    const HDEVINFO list = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_MONITOR, nullptr, nullptr, DIGCF_PRESENT);
    if (list == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DeviceList monitors(list);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(monitors.get(), i, &device); ++i) {
        WCHAR driver[MAX_PATH] = L"";
        if (!::SetupDiGetDeviceRegistryPropertyW(monitors.get(), &device, SPDRP_DRIVER, nullptr,
                                                 reinterpret_cast<BYTE*>(driver), sizeof driver - sizeof(WCHAR),
                                                 nullptr) ||
            ::lstrcmpiW(driver, driverKey->c_str()) != 0) {
            continue;
        }
        const HKEY opened = ::SetupDiOpenDevRegKey(monitors.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (opened == INVALID_HANDLE_VALUE) {
            return false;
        }
        const Key parameters(opened);
        return ReadEdid(parameters.get(), edid);
    }
    return false;
}

}  // namespace kelvara
