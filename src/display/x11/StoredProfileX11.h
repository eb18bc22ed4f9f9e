#pragma once

// The ICC profile that X clients (a calibration tool, a colour daemon) store
// for a monitor, as X's ICC profile convention has it: the output property
// _ICC_PROFILE, or on the root window _ICC_PROFILE for the first Xinerama
// screen and _ICC_PROFILE_1, _ICC_PROFILE_2, ... for the others.
#include <xcb/randr.h>

#include <cstddef>
#include <vector>

namespace kelvara::x11 {

// What is read of a stored profile at most: its first 4 MiB. Anyone may
// store a property of any size; a larger profile shows its description only
// when that lies within them.
inline constexpr std::size_t kStoredProfileReadBytes = 4 * 1024 * 1024;

// The profile's bytes, at most kStoredProfileReadBytes of them, the output's
// own taken before the root window's; false when neither is stored or the
// server cannot be asked. `profileAtom` is _ICC_PROFILE's: where it is none,
// nobody stored a profile, and the server is not asked.
bool ReadStoredProfile(xcb_randr_output_t output, xcb_atom_t profileAtom, std::vector<unsigned char>& profileBytes);

// The output's place among the Xinerama screens, which the server makes of
// RandR's monitors in their order (the N of _ICC_PROFILE_N); -1 when no
// monitor shows it.
int XineramaIndex(const xcb_randr_get_monitors_reply_t* monitors, xcb_randr_output_t output);

}  // namespace kelvara::x11
