#!/usr/bin/env bash
# The README's Debian route, run as root from a clone on a fresh Debian
# (debian-fresh-machine-test.sh runs it in a new chroot): the build
# dependencies from debian/control, the package built and installed with
# apt-get; the installed tool runs and finds its module; apt-get remove, and
# apt-get purge after a new install, each leave nothing of the package.
# Usage: debian-route.sh VERSION
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
version=$1
export DEBIAN_FRONTEND=noninteractive
log=$scratch/route.log

# step DESCRIPTION COMMAND...: runs the command, its output in the log; a
# failure is told with the log's end and ends the route.
step() {
  local description=$1
  shift
  "$@" >"$log" 2>&1 && return 0
  fail "$description failed: $(tail -n 20 "$log")"
  exit "$failed"
}

step "apt-get update" apt-get update -q
step "apt-get build-dep ." apt-get build-dep -y -q .
step "dpkg-buildpackage" dpkg-buildpackage -us -uc -b
package=$(ls ../kelvara_*.deb)
[[ $package == "../kelvara_${version}_$(dpkg --print-architecture).deb" ]] || fail "the package made: $package"

# installed: checks the installed package and keeps the list of its files.
installed() {
  [[ $(dpkg-query -W -f='${db:Status-Abbrev}' kelvara 2>&1) == "ii " ]] || fail "kelvara is not installed"
  [[ $(kelvara --version | tail -n 1) == "Kelvara $version"* ]] || fail "the installed kelvara does not tell its version"
  local err
  err=$(env -u DISPLAY WAYLAND_DISPLAY=kelvara-nowhere XDG_CURRENT_DESKTOP=GNOME \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nowhere kelvara /MONITORS 2>&1 >/dev/null)
  [[ $err == *"cannot reach the session bus for GNOME's display service"* ]] ||
    fail "the installed kelvara did not load libsystemd: $err"
  dpkg-query -L kelvara >"$scratch/files"
}

# gone HOW: after apt-get HOW, dpkg knows no kelvara (no "rc" left behind),
# and no file of the package and none of its own folders is there.
gone() {
  local status file folder
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' kelvara 2>/dev/null)
  [[ -z $status ]] || fail "after apt-get $1 dpkg still knows kelvara, as '$status'"
  while IFS= read -r file; do
    [[ -d $file || ! -e $file ]] || fail "after apt-get $1, $file is still there"
  done <"$scratch/files"
  for folder in /usr/lib/*/kelvara /usr/share/kelvara /usr/share/doc/kelvara; do
    [[ ! -e $folder ]] || fail "after apt-get $1, $folder is still there"
  done
}

step "apt-get install $package" apt-get install -y -q "$package"
installed
step "apt-get remove kelvara" apt-get remove -y -q kelvara
gone remove
step "apt-get install $package again" apt-get install -y -q "$package"
installed
step "apt-get purge kelvara" apt-get purge -y -q kelvara
gone purge
exit "$failed"
