#pragma once

// What an output had before Kelvara assigned it a profile, kept across runs
// so that ending the assignment gives it back: KWin keeps one profile an
// output, where colord and Windows keep a list with the earlier default
// behind the new one. One small file an output in
// $XDG_STATE_HOME/kelvara/plasma (default ~/.local/state), named after the
// output's name in hex, so that no name from KWin makes a path; written
// beside and renamed, so that it is whole or not there.
#include <optional>
#include <string>

#include "common/NarrowText.h"
#include "display/plasma/OutputProfilePlasma.h"

namespace kelvara::plasma {

struct EarlierProfile {
    PlasmaProfileSetting earlier;  // what the output had before
    NarrowText installed;          // the profile Kelvara assigned over it
};

// Keeps `record` for `output`; false, with the reason, when it cannot be
// written.
bool KeepEarlierProfile(const NarrowText& output, const EarlierProfile& record, std::string& reason);

// What was kept for `output`; none when nothing was, or what is there is not
// a record of ours.
std::optional<EarlierProfile> KeptEarlierProfile(const NarrowText& output);

// Removes the record of `output`, once it has been given back.
void ForgetEarlierProfile(const NarrowText& output);

}  // namespace kelvara::plasma
