#include "display/plasma/EarlierProfilePlasma.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/posix/UserProfileFolder.h"

namespace kelvara::plasma {

namespace {

// A record is "kelvara-plasma-earlier 1\n", then three fields, each its
// length in decimal, a line feed, its bytes and a line feed: the earlier
// source's number ("-" when unknown), the earlier path, the installed path.
constexpr std::string_view kMagic = "kelvara-plasma-earlier 1\n";
constexpr std::size_t kMostBytes = 8192;

std::string RecordFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/kelvara/plasma";
    }
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) + "/.local/state/kelvara/plasma" : "";
}

std::string RecordFile(const NarrowText& output)
{
    std::string name;
    for (const char c : output) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
        name += hex;
    }
    return RecordFolder() + "/" + name + ".earlier";
}

void AddField(std::string& bytes, const std::string& field)
{
    bytes += std::to_string(field.size()) + "\n" + field + "\n";
}

// The next field from `at` on, which it moves past; none when the bytes do
// not hold one.
std::optional<std::string> NextField(const std::string& bytes, std::size_t& at)
{
    const std::size_t lengthEnd = bytes.find('\n', at);
    if (lengthEnd == std::string::npos || lengthEnd == at || lengthEnd - at > 5) {
        return std::nullopt;
    }
    std::size_t length = 0;
    for (std::size_t i = at; i < lengthEnd; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') {
            return std::nullopt;
        }
        length = length * 10 + static_cast<std::size_t>(bytes[i] - '0');
    }
    const std::size_t begin = lengthEnd + 1;
    if (length > bytes.size() - begin || begin + length >= bytes.size() || bytes[begin + length] != '\n') {
        return std::nullopt;
    }
    at = begin + length + 1;
    return bytes.substr(begin, length);
}

bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool KeepEarlierProfile(const NarrowText& output, const EarlierProfile& record, std::string& reason)
{
    const std::string folder = RecordFolder();
    std::string unmade;
    if (folder.empty() || !MakeUserFolders(folder, unmade)) {
        reason = "cannot keep the profile output '" + Shown(output) + "' had: no folder for it (" +
                 Shown(folder.empty() ? "neither XDG_STATE_HOME nor HOME is set" : folder) + ")";
        return false;
    }
    const std::string file = RecordFile(output);
    const std::string beside = file + ".new";
    const std::optional<ColorProfileSource>& source = record.earlier.source;
    std::string bytes(kMagic);
    AddField(bytes, source ? std::to_string(static_cast<std::uint32_t>(*source)) : "-");
    AddField(bytes, record.earlier.profilePath);
    AddField(bytes, record.installed);
    const int fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    const bool closed = fd >= 0 && close(fd) == 0;
    if (!written || !closed || rename(beside.c_str(), file.c_str()) != 0) {
        const int error = errno;
        unlink(beside.c_str());
        reason = "cannot keep the profile output '" + Shown(output) + "' had in " + Shown(file) + ": " +
                 std::strerror(error);
        return false;
    }
    return true;
}

std::optional<EarlierProfile> KeptEarlierProfile(const NarrowText& output)
{
    const int fd = open(RecordFile(output).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string bytes(kMostBytes + 1, '\0');
    std::size_t got = 0;
    for (ssize_t n; got < bytes.size() && (n = read(fd, bytes.data() + got, bytes.size() - got)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    bytes.resize(got);
    if (got > kMostBytes || !bytes.starts_with(kMagic)) {
        return std::nullopt;
    }
    std::size_t at = kMagic.size();
    const std::optional<std::string> source = NextField(bytes, at);
    const std::optional<std::string> earlierPath = NextField(bytes, at);
    const std::optional<std::string> installed = NextField(bytes, at);
    if (!source || !earlierPath || !installed || at != bytes.size()) {
        return std::nullopt;
    }
    std::optional<ColorProfileSource> earlierSource;
    if (*source == "0" || *source == "1" || *source == "2") {
        earlierSource = static_cast<ColorProfileSource>((*source)[0] - '0');
    } else if (*source != "-") {
        return std::nullopt;
    }
    return EarlierProfile{{*earlierPath, earlierSource}, *installed};
}

void ForgetEarlierProfile(const NarrowText& output) { unlink(RecordFile(output).c_str()); }

}  // namespace kelvara::plasma
