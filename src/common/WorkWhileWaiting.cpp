#include "common/WorkWhileWaiting.h"

#include <utility>

namespace kelvara {

namespace {

void (*pendingWork)() = nullptr;

}  // namespace

void SetWorkWhileWaiting(void (*work)()) { pendingWork = work; }

void DoWorkWhileWaiting()
{
    if (void (*work)() = std::exchange(pendingWork, nullptr)) {
        work();
    }
}

}  // namespace kelvara
