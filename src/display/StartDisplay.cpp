#include <cstdio>
#include <string>

#include "display/DisplayCalls.h"

namespace kelvara {

// The last backend's calls say for themselves what keeps them from working.
const DisplayCalls& StartDisplay(std::span<const DisplayCalls* const> backends)
{
    for (const DisplayCalls* backend : backends) {
        std::string reason;
        if (backend->Start(reason)) {
            return *backend;
        }
        if (!reason.empty() && backend != backends.back()) {
            std::fprintf(stderr, "kelvara: %s\n", reason.c_str());
        }
    }
    return *backends.back();
}

}  // namespace kelvara
