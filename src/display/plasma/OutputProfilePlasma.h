#pragma once

// The ICC profile that KWin applies to an output, read and assigned through
// its output protocols on the run's one connection: what installing a
// calibration on Plasma comes to. KWin of Plasma 6 loads the profile's vcgt
// itself, at once and at every sign-in, wake and hotplug; KWin of Plasma 5
// (output management before version 6) takes no profile from clients.
//
// Each call says on standard error why it fails, once for a connection that
// cannot be used (nothing after a stop request); others' bytes are escaped.
#include <optional>
#include <string>

#include "common/NarrowText.h"
#include "display/plasma/KwinConnection.h"

namespace kelvara {

// What KWin takes an output's colours from.
struct PlasmaProfileSetting {
    NarrowText profilePath;  // the ICC profile assigned; empty for none
    // From KWin of Plasma 6.1 on the profile counts only while the source is
    // `icc`; unknown where KWin has no such notion or does not tell it.
    std::optional<plasma::ColorProfileSource> source;

    bool operator==(const PlasmaProfileSetting&) const = default;
};

// Whether KWin takes an ICC profile for its outputs (its output management
// has set_icc_profile_path); false, with the line that says why and what
// this Plasma allows, when it does not or cannot be asked.
bool PlasmaTakesIccProfiles();

// The setting of `output` as KWin tells it; false when KWin does not tell
// it (before Plasma 6) or has no such output.
bool GetPlasmaOutputProfile(const NarrowText& output, PlasmaProfileSetting& setting);

// Assigns `setting` to `output` in one configuration, waits for KWin's
// answer and checks that the output then reports it. False, with the
// reason, when KWin cannot take it, refuses it (the output keeps what it
// had), or does not answer; true once the setting is in force. An empty
// path ends the assignment.
bool SetPlasmaOutputProfile(const NarrowText& output, const PlasmaProfileSetting& setting);

// What installing a calibration comes to: `profilePath` assigned to
// `output` as the profile KWin takes its colours from. What the output had
// is kept first (EarlierProfilePlasma.h), for the uninstall to give back;
// over a profile of an earlier install, what it had before that is kept.
// False, with the reason, when the output keeps what it had.
bool InstallPlasmaProfile(const NarrowText& output, const NarrowText& profilePath);

// Ends that: `output` gets back what it had before `profilePath` was
// installed (no profile, from sRGB, when nothing was kept), while it still
// has `profilePath`. False, with the reason, when it has another profile
// (nothing of the install's to end) or keeps `profilePath`.
bool UninstallPlasmaProfile(const NarrowText& output, const NarrowText& profilePath);

// Whether a stop request cut a wait for KWin short: the calls then fail
// without a line, and have changed nothing that KWin answered.
bool PlasmaStopRequested();

namespace plasma {

// The run's connection to KWin, made on the first call; null when it cannot
// be used, the one line about it printed (none for a stop request).
KwinConnection* RunConnection();

// "kelvara: " and `line` on standard error.
void Say(const std::string& line);

}  // namespace plasma
}  // namespace kelvara
