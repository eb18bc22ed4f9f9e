#!/usr/bin/env bash
# Runs the given command on a private Xorg dummy server of its own, which is
# stopped afterwards whatever the command gave. The command finds the
# server's pid in XORG_PID.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xserver.sh"
folder=$(mktemp -d)
trap 'stop_dummy_xorg; rm -rf "$folder"' EXIT
start_dummy_xorg "$folder" || { cat "$folder/Xorg.log" >&2; exit 1; }
export XORG_PID
# Inside a Wayland session kelvara would take the compositor instead.
unset WAYLAND_DISPLAY
"$@"
