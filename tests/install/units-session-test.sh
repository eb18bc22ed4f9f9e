#!/usr/bin/env bash
# Keeping at login for real: a systemd user manager (systemd --user, as an
# unprivileged user with a private runtime folder) runs the units and the
# autostart entry that `cmake --install` put into that user's ~/.local, in a
# home whose path holds a space:
# - without DISPLAY or WAYLAND_DISPLAY handed over, kelvara-keep.service does
#   not start;
# - with DISPLAY imported it keeps ~/.config/kelvara/day.dat on the dummy Xorg
#   that runs this test (on-dummy-xorg.sh), and puts it back once spoilt;
# - kelvara-keep@DUMMY0.service keeps ~/.config/kelvara/DUMMY0.dat there;
# - the autostart entry, turned into a unit by systemd's own generator (as
#   GNOME and Plasma start such entries), keeps day.dat;
# - sway's line from the docs (dbus-update-activation-environment --systemd
#   ... && systemctl --user start) hands WAYLAND_DISPLAY to the unit, which
#   then holds day.dat on an output of kelvara-test-compositor, and
#   kelvara-keep@DP-1.service holds DP-1.dat on its output DP-1.
# The manager runs in a mount namespace of its own, where /run/systemd/system
# says that systemd runs, in cgroups of its own. Needs root; skipped without.
# Usage: units-session-test.sh BUILD_FOLDER TEST_COMPOSITOR FIXTURES_FOLDER
set -uo pipefail
if [[ $(id -u) -ne 0 ]]; then
  echo "kelvara: skipped: the user manager is started as another user, which needs root" >&2
  exit 77
fi
if [[ -z ${KELVARA_IN_NAMESPACE:-} ]]; then
  if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "kelvara: skipped: no mount namespace of its own can be made here (a chroot)" >&2
    exit 77
  fi
  KELVARA_IN_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$1 compositor=$2 fixtures=$3
user=${KELVARA_UNIT_USER:-nobody}
uid=$(id -u "$user") gid=$(id -g "$user")
chmod 0711 "$scratch"
home="$scratch/home of $user"
runtime=$scratch/runtime
logs=$scratch/logs
mkdir -p "$home/.config/kelvara" "$home/.config/systemd/user" "$logs"
mkdir -m 0700 "$runtime"
cmake --install "$build" --prefix "$home/.local" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"
tool=$home/.local/bin/kelvara
# Two calibration-like ramps that the dummy takes, and a linear screen to begin with.
cp "$fixtures/power256.cal.dispwin.dat" "$home/.config/kelvara/day.dat"
cp "$fixtures/table256.cal.dispwin.dat" "$home/.config/kelvara/DUMMY0.dat"
cmp -s "$home/.config/kelvara/day.dat" "$home/.config/kelvara/DUMMY0.dat" && fail "the two ramps are one"
# The units' lines go to files here, where no journal runs.
for unit in kelvara-keep.service kelvara-keep@.service 'app-kelvara\x2dkeep@autostart.service'; do
  mkdir -p "$home/.config/systemd/user/$unit.d"
  printf '[Service]\nStandardOutput=append:%s/%s.out\nStandardError=append:%s/%s.err\n' \
    "$logs" "$unit" "$logs" "$unit" >"$home/.config/systemd/user/$unit.d/output.conf"
done
chown -R "$user:" "$home" "$runtime" "$logs"

mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system || { fail "cannot make /run/systemd/system"; exit 1; }
cgroups=()
for hierarchy in /sys/fs/cgroup /sys/fs/cgroup/unified /sys/fs/cgroup/systemd; do
  [[ -w $hierarchy/cgroup.procs ]] || continue
  mkdir "$hierarchy/kelvara-units-$$" && chown -R "$user:" "$hierarchy/kelvara-units-$$" &&
    echo $$ >"$hierarchy/kelvara-units-$$/cgroup.procs" && cgroups+=("$hierarchy/kelvara-units-$$")
done

as_user=(setpriv --reuid="$uid" --regid="$gid" --init-groups env -i PATH=/usr/bin:/bin HOME="$home"
  XDG_RUNTIME_DIR="$runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus")
manager_pid= compositor_pid=
cleanup() {
  local pid cgroup
  for pid in $compositor_pid $manager_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  for cgroup in "${cgroups[@]}"; do
    echo $$ >"$(dirname "$cgroup")/cgroup.procs"
    find "$cgroup" -depth -type d -exec rmdir {} + 2>/dev/null
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

"${as_user[@]}" /usr/lib/systemd/systemd --user >"$logs/manager.log" 2>&1 &
manager_pid=$!
user_systemctl() { "${as_user[@]}" systemctl --user "$@"; }
# wait_until COMMAND...: true once the command is, false after 5 s.
wait_until() {
  local _
  for _ in $(seq 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
running() { [[ $(user_systemctl is-system-running 2>/dev/null) =~ ^(running|degraded)$ ]]; }
wait_until running || { fail "the user manager did not start: $(cat "$logs/manager.log")"; exit 1; }

# agrees FILE: the X screen holds the file's ramp (monitor 1 is DUMMY0).
agrees() { "$tool" /CHECK "$1" >/dev/null 2>&1; }
active() { [[ $(user_systemctl show -p ActiveState --value "$1") == active ]]; }
# logs UNIT: what the unit printed.
logs() { cat "$logs/$1.out" "$logs/$1.err" 2>/dev/null; }
day=$home/.config/kelvara/day.dat
"$tool" /RESET >/dev/null || fail "/RESET failed"

# The manager has neither display variable: the unit does not start (and
# so does not spend its restarts on failing runs).
user_systemctl start kelvara-keep.service || fail "systemctl start failed"
sleep 0.5
[[ $(user_systemctl show -p ActiveState,ConditionResult --value kelvara-keep.service | tr '\n' ' ') == "inactive no " ]] ||
  fail "the unit started without a display: $(user_systemctl status kelvara-keep.service 2>&1) $(logs kelvara-keep.service)"
[[ -z $(logs kelvara-keep.service) ]] || fail "the unit ran: $(logs kelvara-keep.service)"
agrees "$day" && fail "the ramp is on the screen though the unit did not start"

# An X session hands DISPLAY over: the unit loads the ramp and puts it back once spoilt.
"${as_user[@]}" DISPLAY="$DISPLAY" systemctl --user import-environment DISPLAY || fail "import-environment failed"
user_systemctl start kelvara-keep.service || fail "systemctl start failed"
wait_until active kelvara-keep.service && wait_until agrees "$day" ||
  fail "kelvara-keep.service does not keep day.dat: $(logs kelvara-keep.service)"
"$tool" /RESET >/dev/null
wait_until agrees "$day" || fail "kelvara-keep.service did not put day.dat back: $(logs kelvara-keep.service)"
[[ $(logs kelvara-keep.service) == *"Gamma Ramp restored"* ]] || fail "no restore told: $(logs kelvara-keep.service)"
user_systemctl stop kelvara-keep.service

# One monitor's own unit, the instance naming the monitor and the file.
dummy0=$home/.config/kelvara/DUMMY0.dat
user_systemctl start kelvara-keep@DUMMY0.service || fail "systemctl start of the instance failed"
wait_until active kelvara-keep@DUMMY0.service && wait_until agrees "$dummy0" ||
  fail "kelvara-keep@DUMMY0.service does not keep DUMMY0.dat: $(logs kelvara-keep@.service)"
[[ $(logs kelvara-keep@.service) == *"Used monitor: DUMMY0 "* ]] || fail "the instance's run: $(logs kelvara-keep@.service)"
user_systemctl stop kelvara-keep@DUMMY0.service

# Enabled, it is wanted by the graphical session, and by nothing once disabled.
wants=$home/.config/systemd/user/graphical-session.target.wants/kelvara-keep.service
user_systemctl enable kelvara-keep.service >/dev/null 2>&1 && [[ -L $wants ]] || fail "enable made no $wants"
user_systemctl disable kelvara-keep.service >/dev/null 2>&1 && [[ ! -e $wants ]] || fail "disable left $wants"

# The autostart entry, copied as the docs say, becomes a unit of systemd's
# generator, which runs its command.
"$tool" /RESET >/dev/null
mkdir -p "$home/.config/autostart"
cp "$home/.local/share/kelvara/kelvara-keep.desktop" "$home/.config/autostart/"
chown -R "$user:" "$home/.config/autostart"
user_systemctl daemon-reload
autostart='app-kelvara\x2dkeep@autostart.service'
user_systemctl start "$autostart" || fail "systemctl start of the generated unit failed"
wait_until active "$autostart" && wait_until agrees "$day" ||
  fail "the autostart entry does not keep day.dat: $(logs "$autostart") $(user_systemctl status "$autostart" 2>&1)"
user_systemctl stop "$autostart"
rm -r "$home/.config/autostart"
user_systemctl daemon-reload

# A wlroots compositor: sway's line hands WAYLAND_DISPLAY over and starts the unit.
user_systemctl unset-environment DISPLAY
"${as_user[@]}" "$compositor" --socket kelvara-units --witness "$logs" --control "$runtime/control" \
  --output DP-1:1024x768+0+0:256 >"$logs/compositor.out" 2>&1 &
compositor_pid=$!
wait_until grep -qx ready "$logs/compositor.out" || fail "the compositor did not start: $(cat "$logs/compositor.out")"
"${as_user[@]}" WAYLAND_DISPLAY=kelvara-units XDG_CURRENT_DESKTOP=sway sh -c \
  'dbus-update-activation-environment --systemd WAYLAND_DISPLAY XDG_CURRENT_DESKTOP && systemctl --user start kelvara-keep.service' ||
  fail "sway's line failed"
wait_until cmp -s "$logs/DP-1.gamma" "$day" ||
  fail "the unit does not hold day.dat on the compositor's output: $(logs kelvara-keep.service)"
user_systemctl stop kelvara-keep.service
# An output whose name holds a dash, kept by its own instance under that name.
cp "$dummy0" "$home/.config/kelvara/DP-1.dat"
user_systemctl start kelvara-keep@DP-1.service || fail "systemctl start of the instance failed"
wait_until cmp -s "$logs/DP-1.gamma" "$dummy0" ||
  fail "kelvara-keep@DP-1.service does not hold DP-1.dat on output DP-1: $(logs kelvara-keep@.service)"
user_systemctl stop kelvara-keep@DP-1.service
exit "$failed"
