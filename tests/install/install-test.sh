#!/usr/bin/env bash
# cmake --install into a temporary prefix, as a user installs into ~/.local,
# into /usr under DESTDIR, as a package does, and into several places at
# once, as the tests install: exactly the files named here, a unit that
# starts the installed tool, and a tool that runs and loads libsystemd.
# Usage: install-test.sh BUILD_FOLDER VERSION
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=SCRIPTDIR/../support/expected.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/expected.sh"
build=$1 version=$2

# expect_files ROOT FILE...: ROOT holds exactly these files.
expect_files() {
  local root=$1 listed expected
  shift
  listed=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
  expected=$(printf '%s\n' "$@" | sort)
  [[ $listed == "$expected" ]] || fail "$root holds:"$'\n'"$listed"$'\n'"  expected:"$'\n'"$expected"
}

# expect_unit FILE TOOL: the unit's ExecStart runs TOOL.
expect_unit() {
  grep -qxF "ExecStart=$2 /KEEP %h/.config/kelvara/day.dat" "$1" ||
    fail "$1 does not start $2: $(grep ExecStart "$1")"
}

prefix=$scratch/home/.local
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"
expect_files "$prefix" bin/kelvara share/man/man1/kelvara.1.gz \
  share/doc/kelvara/README.md share/doc/kelvara/LICENSE share/systemd/user/kelvara-keep.service \
  share/systemd/user/kelvara-keep@.service share/kelvara/kelvara-keep.desktop
expect_unit "$prefix/share/systemd/user/kelvara-keep.service" "$prefix/bin/kelvara"
cmp -s "$prefix/share/doc/kelvara/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "the LICENSE installed differs"

out=$("$prefix/bin/kelvara" /VERSION; echo "status $?")
[[ $out =~ ^"${banner}Kelvara $version"($revision_pattern)?"${crlf}status 0"$ ]] ||
  fail "/VERSION printed: $(printf '%s' "$out" | cat -A)"

# In a GNOME Wayland session whose session bus is not there, libsystemd is
# loaded and fails to reach the bus; a library not found would say "cannot load".
err=$(env -u DISPLAY WAYLAND_DISPLAY=kelvara-nowhere XDG_CURRENT_DESKTOP=GNOME \
  DBUS_SESSION_BUS_ADDRESS=unix:path="$scratch/no-bus" "$prefix/bin/kelvara" /MONITORS 2>&1 >/dev/null)
[[ $err == *"cannot reach the session bus for GNOME's display service"* ]] ||
  fail "the installed tool did not load libsystemd: $err"

# A package's prefix: the unit goes where systemctl --user finds a package's units.
stage=$scratch/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
  fail "cmake --install with DESTDIR failed: $(cat "$scratch/install.log")"
expect_files "$stage/usr" bin/kelvara share/man/man1/kelvara.1.gz \
  share/doc/kelvara/README.md share/doc/kelvara/LICENSE lib/systemd/user/kelvara-keep.service \
  lib/systemd/user/kelvara-keep@.service share/kelvara/kelvara-keep.desktop
expect_unit "$stage/usr/lib/systemd/user/kelvara-keep.service" /usr/bin/kelvara

# Installs of the build into other places at once, as the tests make them:
# each one whole, its unit naming its own tool.
for i in 1 2 3 4 5 6 7 8; do
  cmake --install "$build" --prefix "$scratch/at-once-$i" >"$scratch/at-once-$i.log" 2>&1 &
done
wait
for i in 1 2 3 4 5 6 7 8; do
  expect_unit "$scratch/at-once-$i/share/systemd/user/kelvara-keep.service" "$scratch/at-once-$i/bin/kelvara"
done

exit "$failed"
