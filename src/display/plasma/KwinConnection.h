#pragma once

// A connection to KWin, the compositor that WAYLAND_DISPLAY names, and the
// globals of its output protocols: an output device for each display device
// (kde_output_device_v2, with its name, place, current mode, ICC profile
// and colour source) and the output management (kde_output_management_v2)
// through which a client assigns an output's ICC profile. Every wait ends
// 5 s after it began, and at once on a stop request; a compositor that does
// not answer by then, or a connection that breaks or is stopped, ends the
// connection's use, with one line on standard error (none for a stop).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/NarrowText.h"

struct kde_output_device_v2;
struct kde_output_device_mode_v2;
struct kde_output_management_v2;
struct wl_display;
struct wl_proxy;

namespace kelvara::wlclient {
enum class WaitEnd;  // display/wlclient/CompositorWait.h
}

namespace kelvara::plasma {

// The versions the client binds at most: those of our XML, after which the
// published protocol changed events it does not keep.
inline constexpr std::uint32_t kDeviceVersion = 7;
inline constexpr std::uint32_t kManagementVersion = 8;

// kde_output_device_v2.color_profile_source: what KWin takes an output's
// colours from. From that version on it applies the ICC profile only while
// the source is `icc`.
enum class ColorProfileSource : std::uint32_t { sRGB = 0, icc = 1, edid = 2 };

struct OutputDevice;

struct DeviceMode {
    OutputDevice* device = nullptr;
    kde_output_device_mode_v2* proxy = nullptr;
    int width = 0;
    int height = 0;
};

struct OutputDevice {
    std::uint32_t global = 0;  // the registry's name of the device
    kde_output_device_v2* proxy = nullptr;
    std::uint32_t version = 0;
    NarrowText name;  // empty before version 2
    int x = 0;
    int y = 0;
    const DeviceMode* currentMode = nullptr;
    bool enabled = false;
    std::optional<NarrowText> iccProfilePath;                 // told from version 5 on; empty for none
    std::optional<ColorProfileSource> colorProfileSource;    // told from version 7 on
    std::vector<std::unique_ptr<DeviceMode>> modes;
};

// What a configuration's apply came to.
enum class Applied { applied, failed, unanswered };

class KwinConnection {
public:
    // Loads libwayland-client, connects and reads the globals and the
    // devices' properties. Null, with the reason in `problem`, when it
    // cannot; after a stop request there is no reason.
    static std::unique_ptr<KwinConnection> Connect(std::string& problem);

    KwinConnection(const KwinConnection&) = delete;
    KwinConnection& operator=(const KwinConnection&) = delete;
    ~KwinConnection();

    // The devices as KWin last described them, in its order.
    const std::vector<std::unique_ptr<OutputDevice>>& Devices() const { return devices_; }
    const OutputDevice* DeviceNamed(const NarrowText& name) const;
    // The bound version of the output management; 0 when KWin offers none.
    std::uint32_t ManagementVersion() const;

    // One configuration for `device`: its ICC profile path and, where the
    // manager takes it, its colour source; applied, and waited for until
    // KWin answers. unanswered when the connection could not be used.
    Applied ApplyIccProfile(const OutputDevice& device, const NarrowText& profilePath,
                            std::optional<ColorProfileSource> source);

    // Sends everything asked for and waits until KWin has handled it, its
    // events taken in; false when the connection can no longer be used.
    bool Roundtrip();

    bool Usable() const { return usable_; }
    // Why the connection was given up; empty after a stop request.
    const std::string& Problem() const { return problem_; }

private:
    KwinConnection() = default;
    // True when the wait that ended so was answered; otherwise gives the
    // connection up, with the reason.
    bool Answered(wlclient::WaitEnd end);

    friend struct KwinEvents;

    wl_display* display_ = nullptr;
    wl_proxy* registry_ = nullptr;
    kde_output_management_v2* management_ = nullptr;
    std::uint32_t managementVersion_ = 0;
    std::vector<std::unique_ptr<OutputDevice>> devices_;
    bool usable_ = false;
    std::string problem_;
};

// The compositor's name as WAYLAND_DISPLAY gives it.
std::string CompositorName();

// Text from another program, fit for a terminal (ShownText: a path's
// bound, as most of KWin's text on a line is a profile's path).
std::string Shown(std::string_view text);

}  // namespace kelvara::plasma
