#pragma once

// A shared library loaded when a run first needs it rather than linked in,
// so that the runs that never ask for it do not pay its loading.
#include <dlfcn.h>

#include <string>

namespace kelvara {

// Opens the library `name`, bound lazily, as the loader binds a library
// linked in; null, with the loader's reason, when it cannot be opened.
inline void* OpenRuntimeLibrary(const char* name, std::string& error)
{
    void* library = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        error = dlerror();
    }
    return library;
}

// Binds `call` to the library's symbol `name`; false where it has none.
template <typename Call>
bool Resolve(void* library, Call& call, const char* name)
{
    call = reinterpret_cast<Call>(dlsym(library, name));
    return call != nullptr;
}

// A library's table of calls, loaded once and kept to the end of the
// process, as the connections made through it are: `bind` resolves every
// call, and a library without one of them is not used. `version` names the
// release the calls came with, for the reason.
template <typename Calls>
struct LoadedLibrary {
    Calls calls{};
    bool usable = false;
    std::string error;

    LoadedLibrary(const char* name, const char* version, bool (*bind)(void* library, Calls& calls))
    {
        void* library = OpenRuntimeLibrary(name, error);
        if (library == nullptr) {
            return;
        }
        usable = bind(library, calls);
        if (!usable) {
            error = std::string(name) + " lacks the calls of " + version + " or later";
        }
    }
};

}  // namespace kelvara
