// An installed profile made a display device's default in colord
// (org.freedesktop.ColorManager on the system bus), and taken back, over
// sd-bus (loaded by the first call). The core reaches it through
// colordColorManagement (ColordInstallCalls.cpp). Each call waits 5 s at
// most for colord and ends at once on a stop request (bus::Call).
#include "display/dbus/ColordInstall.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "display/dbus/BusCall.h"
#include "display/dbus/Md5.h"
#include "display/posix/StopRequestPosix.h"

namespace kelvara {

namespace {

constexpr auto kDeadline = std::chrono::seconds(5);
constexpr const char* kColord = "org.freedesktop.ColorManager";
constexpr const char* kManager = "/org/freedesktop/ColorManager";
constexpr const char* kDevice = "org.freedesktop.ColorManager.Device";
constexpr const char* kProfile = "org.freedesktop.ColorManager.Profile";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// A display profile of a few KiB; more than this is no profile colord keeps.
constexpr std::size_t kLargestProfile = std::size_t{16} * 1024 * 1024;

// The run's one connection to the system bus, made at the first call.
struct SystemBus {
    bus::Bus bus;
    bool opened = false;
    int error = 0;
    std::string unloaded;  // why libsystemd could not be loaded
};

SystemBus& System()
{
    static SystemBus system;
    return system;
}

// A bus whose listen queue is full takes no connection and gives no event
// when it could: the connect is tried again until the deadline.
sd_bus* TheSystemBus(std::string& reason)
{
    SystemBus& system = System();
    if (!system.opened) {
        system.opened = true;
        if (bus::LoadSdBus(system.unloaded) != nullptr) {
            sd_bus* raw = nullptr;
            system.error = bus::OpenBus(bus::SdBus().open_system, &raw, kDeadline);
            system.bus.reset(system.error >= 0 ? raw : nullptr);
        }
    }
    if (!system.unloaded.empty()) {
        reason = "colord cannot be asked: " + system.unloaded;
    } else if (system.bus == nullptr) {
        reason = std::string("cannot reach the system bus, where colord is asked: ") + std::strerror(-system.error);
    }
    return system.bus.get();
}

// Without a system bus there is no colord; one that cannot be reached is another matter.
ColorOutcome NoSystemBus(std::string& reason)
{
    const int error = -System().error;
    if (error == ENOENT || error == ECONNREFUSED) {
        reason = "no system bus runs, so neither does colord, and nothing else on this desktop loads an installed "
                 "profile";
        return ColorOutcome::NoLoader;
    }
    return StopRequestPending() ? ColorOutcome::Stopped : ColorOutcome::Refused;
}

// What a call that was not answered comes to, and why.
ColorOutcome Failed(const bus::CallResult& result, const std::string& asked, std::string& reason)
{
    switch (result.end) {
    case bus::CallEnd::Refused:
        if (result.errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
            result.errorName == "org.freedesktop.DBus.Error.NameHasNoOwner") {
            reason = "colord does not run, and nothing else on this desktop loads an installed profile";
            return ColorOutcome::NoLoader;
        }
        reason = "colord refused to " + asked + ": " + result.errorMessage;
        return ColorOutcome::Refused;
    case bus::CallEnd::Deadline:
        reason = "colord did not answer within 5 seconds when asked to " + asked;
        return ColorOutcome::Refused;
    case bus::CallEnd::Stop:
        return ColorOutcome::Stopped;
    case bus::CallEnd::Broken:
    case bus::CallEnd::Answered:
        break;
    }
    reason = "the connection to colord broke when it was asked to " + asked;
    return ColorOutcome::Refused;
}

// A call with string arguments ("s", "o") of one of colord's objects.
template <typename... Strings>
bus::CallResult Ask(sd_bus* system, const char* path, const char* interface, const char* member,
                    const char* signature, Strings... arguments)
{
    bus::Message call = bus::NewCall(system, kColord, path, interface, member);
    if (call == nullptr || (signature != nullptr && bus::SdBus().message_append(call.get(), signature, arguments...) < 0)) {
        return {};
    }
    return bus::Call(system, call.get(), kDeadline);
}

// Taking back what this run did is not cut short by a stop request that
// came meanwhile: with one pending, the call waits a second at most for
// colord, blocking, so that a stop still ends the run within a second.
constexpr auto kUndoDeadline = std::chrono::seconds(1);

template <typename... Strings>
bus::CallResult AskToUndo(sd_bus* system, const char* path, const char* interface, const char* member,
                          const char* signature, Strings... arguments)
{
    if (!StopRequestPending()) {
        return Ask(system, path, interface, member, signature, arguments...);
    }
    bus::Message call = bus::NewCall(system, kColord, path, interface, member);
    if (call == nullptr || bus::SdBus().message_append(call.get(), signature, arguments...) < 0) {
        return {};
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int called = bus::SdBus().call(system, call.get(),
                                   std::chrono::duration_cast<std::chrono::microseconds>(kUndoDeadline).count(),
                                   &error, &reply);
    bus::CallResult result;
    result.reply.reset(reply);
    if (called >= 0) {
        result.end = bus::CallEnd::Answered;
    } else if (bus::SdBus().error_is_set(&error)) {
        result.end = called == -ETIMEDOUT ? bus::CallEnd::Deadline : bus::CallEnd::Refused;
        result.errorName = error.name != nullptr ? error.name : "";
        result.errorMessage = error.message != nullptr ? error.message : result.errorName;
    }
    bus::SdBus().error_free(&error);
    return result;
}

// The object path of an answer that holds one.
std::optional<std::string> PathOf(const bus::CallResult& result)
{
    const char* path = nullptr;
    if (result.end != bus::CallEnd::Answered || bus::SdBus().message_read(result.reply.get(), "o", &path) < 0) {
        return std::nullopt;
    }
    return std::string(path);
}

// The value of one property, read with `type`, the reply left inside it.
bus::CallResult Property(sd_bus* system, const std::string& path, const char* interface, const char* property,
                         const char* type)
{
    bus::CallResult result = Ask(system, path.c_str(), kProperties, "Get", "ss", interface, property);
    if (result.end == bus::CallEnd::Answered && bus::SdBus().message_enter_container(result.reply.get(), 'v', type) <= 0) {
        result.end = bus::CallEnd::Broken;
    }
    return result;
}

std::optional<std::vector<std::string>> Paths(sd_bus_message* reply)
{
    std::vector<std::string> paths;
    if (bus::SdBus().message_enter_container(reply, 'a', "o") <= 0) {
        return std::nullopt;
    }
    const char* path = nullptr;
    int read = 0;
    while ((read = bus::SdBus().message_read(reply, "o", &path)) > 0) {
        paths.emplace_back(path);
    }
    return read < 0 ? std::nullopt : std::optional(std::move(paths));
}

// The display device that colord has for the output.
ColorOutcome FindDevice(sd_bus* system, const NarrowText& outputName, std::string& devicePath, std::string& reason)
{
    const bus::CallResult found =
        Ask(system, kManager, kColord, "FindDeviceByProperty", "ss", "XRANDR_name", outputName.c_str());
    if (found.end == bus::CallEnd::Refused && found.errorName == "org.freedesktop.ColorManager.NotFound") {
        reason = "colord knows no display device for " + outputName +
                 ", so nothing on this desktop loads its profiles into that monitor";
        return ColorOutcome::NoLoader;
    }
    const std::optional<std::string> path = PathOf(found);
    if (!path) {
        return Failed(found, "find the device of " + outputName, reason);
    }
    devicePath = *path;
    return ColorOutcome::Done;
}

// The profile that colord has for the file; none where it has none.
ColorOutcome FindProfile(sd_bus* system, const NarrowText& file, std::optional<std::string>& profilePath,
                         std::string& reason)
{
    const bus::CallResult found = Ask(system, kManager, kColord, "FindProfileByFilename", "s", file.c_str());
    if (found.end == bus::CallEnd::Refused && found.errorName == "org.freedesktop.ColorManager.NotFound") {
        profilePath.reset();
        return ColorOutcome::Done;
    }
    profilePath = PathOf(found);
    return profilePath ? ColorOutcome::Done : Failed(found, "find the profile " + file, reason);
}

// The profile's file, as colord has it.
std::optional<std::string> FilenameOf(sd_bus* system, const std::string& profilePath)
{
    const bus::CallResult file = Property(system, profilePath, kProfile, "Filename", "s");
    const char* name = nullptr;
    if (file.end != bus::CallEnd::Answered || bus::SdBus().message_read(file.reply.get(), "s", &name) <= 0) {
        return std::nullopt;
    }
    return std::string(name);
}

std::optional<std::vector<std::string>> ProfilesOfDevice(sd_bus* system, const std::string& devicePath,
                                                         bus::CallResult& result)
{
    result = Property(system, devicePath, kDevice, "Profiles", "ao");
    return result.end == bus::CallEnd::Answered ? Paths(result.reply.get()) : std::nullopt;
}

// The bytes of a profile file, bounded.
std::optional<std::vector<unsigned char>> ReadProfile(const NarrowText& file)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes(kLargestProfile + 1);
    std::size_t size = 0;
    ssize_t got = 0;
    while (size < bytes.size() && ((got = read(fd, bytes.data() + size, bytes.size() - size)) > 0 || errno == EINTR)) {
        size += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    close(fd);
    if (got < 0 || size > kLargestProfile) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

// How colord's and GNOME's stores name a profile, so that they find this one
// again after a restart: "icc-" and the profile ID of its header, or where
// that is zero the MD5 digest of the file, in hexadecimal.
std::string ProfileId(const std::vector<unsigned char>& bytes)
{
    constexpr std::size_t kIdAt = 84;
    const bool headerId =
        bytes.size() >= kIdAt + 16 && std::any_of(bytes.begin() + kIdAt, bytes.begin() + kIdAt + 16,
                                                  [](unsigned char b) { return b != 0; });
    std::array<unsigned char, 16> digest{};
    if (headerId) {
        std::copy_n(bytes.begin() + kIdAt, 16, digest.begin());
    } else {
        digest = Md5(bytes);
    }
    std::string id = "icc-";
    constexpr char kHex[] = "0123456789abcdef";
    for (const unsigned char b : digest) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    return id;
}

}  // namespace

ColorOutcome ColordFindDevice(const NarrowText& outputName, std::string& reason)
{
    sd_bus* system = TheSystemBus(reason);
    std::string devicePath;
    return system == nullptr ? NoSystemBus(reason) : FindDevice(system, outputName, devicePath, reason);
}

// FindProfileByFilename, else CreateProfile with the Filename property. A
// profile that colord has under the same ID already holds the same bytes:
// that one is the installed one.
ColorOutcome ColordInstallColorProfileW(const NarrowText& file, NarrowText& installedFile, std::string& reason)
{
    sd_bus* system = TheSystemBus(reason);
    if (system == nullptr) {
        return NoSystemBus(reason);
    }
    std::optional<std::string> profilePath;
    if (const ColorOutcome found = FindProfile(system, file, profilePath, reason); found != ColorOutcome::Done) {
        return found;
    }
    if (profilePath) {
        installedFile = file;
        return ColorOutcome::Done;
    }
    const std::optional<std::vector<unsigned char>> bytes = ReadProfile(file);
    if (!bytes) {
        reason = file + ": cannot be read back to hand it to colord";
        return ColorOutcome::Refused;
    }
    const std::string id = ProfileId(*bytes);
    bus::Message call = bus::NewCall(system, kColord, kManager, kColord, "CreateProfile");
    if (call == nullptr ||
        bus::SdBus().message_append(call.get(), "ssa{ss}", id.c_str(), "normal", 1, "Filename", file.c_str()) < 0) {
        reason = "the call to colord could not be made";
        return ColorOutcome::Refused;
    }
    const bus::CallResult created = bus::Call(system, call.get(), kDeadline);
    if (created.end == bus::CallEnd::Refused && created.errorName == "org.freedesktop.ColorManager.AlreadyExists") {
        const std::optional<std::string> known =
            PathOf(Ask(system, kManager, kColord, "FindProfileById", "s", id.c_str()));
        const std::optional<std::string> knownFile = known ? FilenameOf(system, *known) : std::nullopt;
        if (!knownFile || knownFile->empty()) {
            reason = "colord has a profile " + id + " without a file";
            return ColorOutcome::Refused;
        }
        installedFile = *knownFile;
        return ColorOutcome::Done;
    }
    if (!PathOf(created)) {
        return Failed(created, "take the profile " + file, reason);
    }
    installedFile = file;
    return ColorOutcome::Done;
}

namespace {

// The system bus, the output's device in colord and, where a file is given,
// colord's object of that profile: what the calls on a device start from.
struct ColordTarget {
    sd_bus* system = nullptr;
    std::string devicePath;
    std::string profilePath;
};

ColorOutcome FindTarget(const NarrowText& outputName, const NarrowText* file, ColordTarget& target,
                        std::string& reason)
{
    target.system = TheSystemBus(reason);
    if (target.system == nullptr) {
        return NoSystemBus(reason);
    }
    const ColorOutcome device = FindDevice(target.system, outputName, target.devicePath, reason);
    if (device != ColorOutcome::Done || file == nullptr) {
        return device;
    }
    std::optional<std::string> profilePath;
    const ColorOutcome profile = FindProfile(target.system, *file, profilePath, reason);
    if (profile != ColorOutcome::Done) {
        return profile;
    }
    if (!profilePath) {
        reason = "colord knows no profile " + *file;
        return ColorOutcome::Refused;
    }
    target.profilePath = *profilePath;
    return ColorOutcome::Done;
}

}  // namespace

// Device.AddProfile "hard", then Device.MakeProfileDefault; a default that
// cannot be made takes the profile off the device again, so that the
// earlier default stays.
ColorOutcome ColordAssociate(const NarrowText& outputName, const NarrowText& file, std::string& reason)
{
    ColordTarget target;
    if (const ColorOutcome found = FindTarget(outputName, &file, target, reason); found != ColorOutcome::Done) {
        return found;
    }
    const bus::CallResult added = Ask(target.system, target.devicePath.c_str(), kDevice, "AddProfile", "so", "hard",
                                      target.profilePath.c_str());
    const bool addedNow = added.end == bus::CallEnd::Answered;
    if (!addedNow && added.errorName != "org.freedesktop.ColorManager.Device.ProfileAlreadyAdded") {
        return Failed(added, "add the profile to the device of " + outputName, reason);
    }
    const bus::CallResult made = Ask(target.system, target.devicePath.c_str(), kDevice, "MakeProfileDefault", "o",
                                     target.profilePath.c_str());
    if (made.end != bus::CallEnd::Answered) {
        const ColorOutcome outcome = Failed(made, "make the profile the default of " + outputName, reason);
        if (addedNow) {
            AskToUndo(target.system, target.devicePath.c_str(), kDevice, "RemoveProfile", "o",
                      target.profilePath.c_str());
        }
        return outcome;
    }
    return ColorOutcome::Done;
}

ColorOutcome ColordEnumColorProfilesW(const NarrowText& outputName, std::vector<NarrowText>& files, std::string& reason)
{
    ColordTarget target;
    if (const ColorOutcome found = FindTarget(outputName, nullptr, target, reason); found != ColorOutcome::Done) {
        return found;
    }
    bus::CallResult result;
    const std::optional<std::vector<std::string>> profiles =
        ProfilesOfDevice(target.system, target.devicePath, result);
    if (!profiles) {
        return Failed(result, "list the profiles of " + outputName, reason);
    }
    for (const std::string& profile : *profiles) {
        if (const std::optional<std::string> file = FilenameOf(target.system, profile); file && !file->empty()) {
            files.push_back(*file);
        }
    }
    return ColorOutcome::Done;
}

// Device.RemoveProfile: colord makes the profile behind it the default.
ColorOutcome ColordDisassociate(const NarrowText& outputName, const NarrowText& file, std::string& reason)
{
    ColordTarget target;
    if (const ColorOutcome found = FindTarget(outputName, &file, target, reason); found != ColorOutcome::Done) {
        return found;
    }
    const bus::CallResult removed = Ask(target.system, target.devicePath.c_str(), kDevice, "RemoveProfile", "o",
                                        target.profilePath.c_str());
    return removed.end == bus::CallEnd::Answered
               ? ColorOutcome::Done
               : Failed(removed, "take the profile off the device of " + outputName, reason);
}

// Any device of colord's, shown or not; where colord cannot say, in use.
bool ColordProfileInUse(const NarrowText& file)
{
    std::string reason;
    sd_bus* system = TheSystemBus(reason);
    std::optional<std::string> profilePath;
    if (system == nullptr || FindProfile(system, file, profilePath, reason) != ColorOutcome::Done) {
        return true;
    }
    if (!profilePath) {
        return false;
    }
    const bus::CallResult devices = Ask(system, kManager, kColord, "GetDevices", nullptr);
    const std::optional<std::vector<std::string>> paths =
        devices.end == bus::CallEnd::Answered ? Paths(devices.reply.get()) : std::nullopt;
    if (!paths) {
        return true;
    }
    for (const std::string& device : *paths) {
        bus::CallResult result;
        const std::optional<std::vector<std::string>> profiles = ProfilesOfDevice(system, device, result);
        if (!profiles || std::ranges::find(*profiles, *profilePath) != profiles->end()) {
            return true;
        }
    }
    return false;
}

// DeleteProfile of colord's profile of the file, where it has one; the core
// removes the file. Also after a stop request, as it takes back an install.
ColorOutcome ColordUninstallColorProfileW(const NarrowText& file, std::string& reason)
{
    sd_bus* system = TheSystemBus(reason);
    std::optional<std::string> profilePath;
    if (system == nullptr) {
        return NoSystemBus(reason);
    }
    const bus::CallResult found = AskToUndo(system, kManager, kColord, "FindProfileByFilename", "s", file.c_str());
    if (found.end == bus::CallEnd::Refused && found.errorName == "org.freedesktop.ColorManager.NotFound") {
        return ColorOutcome::Done;
    }
    profilePath = PathOf(found);
    if (!profilePath) {
        return Failed(found, "find the profile " + file, reason);
    }
    const bus::CallResult deleted =
        AskToUndo(system, kManager, kColord, "DeleteProfile", "o", profilePath->c_str());
    return deleted.end == bus::CallEnd::Answered ? ColorOutcome::Done
                                                 : Failed(deleted, "forget the profile " + file, reason);
}

}  // namespace kelvara
