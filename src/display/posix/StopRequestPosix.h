#pragma once

namespace kelvara {

// Whether a stop request (SIGINT or SIGTERM) is held pending, as it is while
// a run that stays running keeps those signals blocked. Safe in a signal
// handler.
bool StopRequestPending();

// A descriptor that polls readable while a stop request is held pending, to
// wait on beside a display's socket: a stop then ends the wait at once. Made
// at the first call and kept for the run; reading it is left to the one who
// takes the stop. -1 when it cannot be made.
int StopRequestDescriptor();

}  // namespace kelvara
