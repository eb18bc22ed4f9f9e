#pragma once

namespace kelvara {

// Work that a run needs once a display server has answered and that does
// not depend on the answer: the display layer's waits for a server do it
// just before they first block, while the server works, so that it costs the
// run no time of its own. Given back (nullptr) when it may no longer be done.
void SetWorkWhileWaiting(void (*work)());

// Called by a wait for a display server before it blocks: does the work
// given, once.
void DoWorkWhileWaiting();

}  // namespace kelvara
