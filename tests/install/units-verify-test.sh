#!/usr/bin/env bash
# The systemd user units and the XDG autostart entry as `cmake --install`
# makes them for a user whose home's path holds a space (as the tool's path
# then does), judged by systemd's and the desktops' own tools: systemd-analyze
# verify finds no fault in the unit, in an instance of the template or in the
# man page it names, desktop-file-validate none in the entry, and GLib (which
# GNOME launches entries with) reads the entry's command as sh running the
# installed tool on ~/.config/kelvara/day.dat. Usage: units-verify-test.sh BUILD_FOLDER
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$1
home="$scratch/home of a user"
prefix=$home/.local
units=$prefix/share/systemd/user
entry=$prefix/share/kelvara/kelvara-keep.desktop

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"
mkdir -m 0700 "$scratch/runtime"

# verify UNIT: systemd-analyze has nothing to say of it, with the user
# manager's search path, the units' folder first; the man page of its
# Documentation= is looked up where the install put it.
verify() {
  local said
  said=$(XDG_RUNTIME_DIR=$scratch/runtime SYSTEMD_UNIT_PATH="$units:" MANPATH="$prefix/share/man:" \
    systemd-analyze --user verify "$1" 2>&1) || fail "systemd-analyze verify $1 failed: $said"
  [[ -z $said ]] || fail "systemd-analyze verify $1 said: $said"
}
verify kelvara-keep.service
verify kelvara-keep@DP-1.service
verify kelvara-keep@2.service

# The first word names the installed tool, quoted for its space.
grep -qxF "ExecStart=\"$prefix/bin/kelvara\" /KEEP /MONITOR:%i %h/.config/kelvara/%i.dat" "$units/kelvara-keep@.service" ||
  fail "the template's ExecStart: $(grep ExecStart= "$units/kelvara-keep@.service")"

said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed: $said"
[[ -z $said ]] || fail "desktop-file-validate said: $said"

# The command as GLib splits it, word by word.
argv=$(/usr/bin/python3 - "$entry" <<'EOF'
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
entry = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
ok, argv = GLib.shell_parse_argv(entry.get_commandline())
print("\n".join(argv))
EOF
) || fail "GLib does not read the entry: $argv"
expected=$(printf '%s\n' sh -c "cd && exec '$prefix/bin/kelvara' /KEEP .config/kelvara/day.dat")
[[ $argv == "$expected" ]] || fail "GLib reads the command as:"$'\n'"$argv"$'\n'"  expected:"$'\n'"$expected"
exit "$failed"
