#pragma once

// The ICC profile that KWin applies to an output, read and assigned through
// its output protocols on the run's one connection: what installing a
// calibration on Plasma comes to. KWin of Plasma 6 loads the profile's vcgt
// itself, at once and at every sign-in, wake and hotplug; KWin of Plasma 5
// (output management before version 6) takes no profile from clients.
//
// Each call answers what it came to, as the system's colour management
// calls do: one that is not `done` has changed nothing KWin answered, and
// says why in `reason` (others' bytes escaped), but after a stop request.
#include <optional>
#include <string>

#include "common/NarrowText.h"
#include "display/plasma/KwinConnection.h"

namespace kelvara {

enum class PlasmaOutcome {
    done,
    noLoader,  // this KWin applies no ICC profile that a client assigns
    refused,   // KWin refused, failed or did not answer in time, or the output is not there
    stopped,   // a stop request cut a wait short
};

// What KWin takes an output's colours from.
struct PlasmaProfileSetting {
    NarrowText profilePath;  // the ICC profile assigned; empty for none
    // From KWin of Plasma 6.1 on the profile counts only while the source is
    // `icc`; unknown where KWin has no such notion or does not tell it.
    std::optional<plasma::ColorProfileSource> source;

    bool operator==(const PlasmaProfileSetting&) const = default;
};

// Whether KWin takes an ICC profile for its outputs (its output management
// has set_icc_profile_path): noLoader, with what this Plasma allows, when
// it does not.
PlasmaOutcome PlasmaTakesIccProfiles(std::string& reason);

// The setting of `output` as KWin tells it; refused when KWin does not tell
// it (before Plasma 6) or has no such output.
PlasmaOutcome GetPlasmaOutputProfile(const NarrowText& output, PlasmaProfileSetting& setting, std::string& reason);

// Assigns `setting` to `output` in one configuration, waits for KWin's
// answer and checks that the output then reports it: done once the setting
// is in force. An empty path ends the assignment.
PlasmaOutcome SetPlasmaOutputProfile(const NarrowText& output, const PlasmaProfileSetting& setting,
                                     std::string& reason);

// What installing a calibration comes to: `profilePath` assigned to
// `output` as the profile KWin takes its colours from. What the output had
// is kept first (EarlierProfilePlasma.h), for the uninstall to give back;
// over a profile of an earlier install, what it had before that is kept.
PlasmaOutcome InstallPlasmaProfile(const NarrowText& output, const NarrowText& profilePath, std::string& reason);

// Ends that: `output` gets back what it had before `profilePath` was
// installed (no profile, from sRGB, when nothing was kept), while it still
// has `profilePath`; refused when it has another profile (nothing of the
// install's to end).
PlasmaOutcome UninstallPlasmaProfile(const NarrowText& output, const NarrowText& profilePath, std::string& reason);

namespace plasma {

// The run's connection to KWin, made on the first call; null when it cannot
// be used, for the reason in `problem` (empty after a stop request).
KwinConnection* RunConnection(std::string& problem);

}  // namespace plasma
}  // namespace kelvara
