// The backends on D-Bus live in a module of their own (kelvara-dbus.so),
// loaded only by the runs that need it: linked in, libsystemd would be loaded
// by every run, X11's too.
#include "display/dbus/BusModule.h"

#include <dlfcn.h>

#include "display/posix/ToolModule.h"

namespace kelvara {

namespace {

constexpr const char* kModuleName = "kelvara-dbus.so";

// Loaded once a run; null, with the reason kept, when it cannot be.
void* Module(std::string& error)
{
    static std::string failure;
    static void* const library = OpenToolModule(kModuleName, failure);
    error = failure;
    return library;
}

}  // namespace

void* BusModuleSymbol(const char* name, std::string& error)
{
    void* library = Module(error);
    if (library == nullptr) {
        return nullptr;
    }
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        error = std::string(name) + " missing";
    }
    return symbol;
}

}  // namespace kelvara
