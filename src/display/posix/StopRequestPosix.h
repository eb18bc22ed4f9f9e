#pragma once

namespace kelvara {

// Whether a stop request (SIGINT or SIGTERM) is held pending, as it is while
// a run that stays running keeps those signals blocked. Safe in a signal
// handler.
bool StopRequestPending();

}  // namespace kelvara
