#pragma once

// The folder of the user's own ICC profiles, which colord's loaders
// (gnome-settings-daemon, mutter) and KWin read: $XDG_DATA_HOME/icc, by
// default ~/.local/share/icc.
#include <optional>
#include <string>

namespace kelvara {

// The folder, made where it or a folder above it is missing (for the user
// alone, as the XDG base directories are made); none, with the reason, when
// neither variable names it or it cannot be made.
std::optional<std::string> MadeUserProfileFolder(std::string& reason);

// Makes the folders of the absolute `path` that are missing, mode 0700;
// false, with the reason, when one cannot be made or `path` is no folder.
bool MakeUserFolders(const std::string& path, std::string& reason);

}  // namespace kelvara
