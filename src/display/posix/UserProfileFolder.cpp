#include "display/posix/UserProfileFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kelvara {

bool MakeUserFolders(const std::string& path, std::string& reason)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = folder + ": cannot be made: " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat made;
    if (stat(path.c_str(), &made) != 0 || !S_ISDIR(made.st_mode)) {
        reason = path + ": is no folder";
        return false;
    }
    return true;
}

std::optional<std::string> MadeUserProfileFolder(std::string& reason)
{
    std::string folder;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome != nullptr && *dataHome == '/') {
        folder = std::string(dataHome) + "/icc";
    } else if (home != nullptr && *home == '/') {
        folder = std::string(home) + "/.local/share/icc";
    } else {
        reason = "neither XDG_DATA_HOME nor HOME names the folder of your profiles";
        return std::nullopt;
    }
    if (!MakeUserFolders(folder, reason)) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace kelvara
