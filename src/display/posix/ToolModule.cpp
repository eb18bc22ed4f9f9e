#include "display/posix/ToolModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace kelvara {

namespace {

std::string ToolFolder()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) == path.size()) {
        return ".";
    }
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/'));
}

}  // namespace

void* OpenToolModule(const char* fileName, std::string& error)
{
    const std::string folder = ToolFolder();
    const std::string name = fileName;
    for (const std::string& path : {folder + "/" + name, folder + "/" KELVARA_MODULE_FOLDER "/" + name}) {
        if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            return library;
        }
        error = dlerror();
    }
    return nullptr;
}

}  // namespace kelvara
