# Debian packages by purpose, and installing the missing ones.
# shellcheck shell=bash

BUILD_PACKAGES=(cmake make g++ libxcb1-dev libxcb-randr0-dev)
# Little CMS 2 reads ICC profiles.
BUILD_PACKAGES+=(liblcms2-dev)
# The wlroots compositors' gamma control: libwayland-client, wayland-scanner and xdg-output.
BUILD_PACKAGES+=(pkg-config libwayland-dev libwayland-bin wayland-protocols)
# GNOME's display service and colord over D-Bus: sd-bus.
BUILD_PACKAGES+=(libsystemd-dev)
TEST_PACKAGES=(libgtest-dev)
# The fuzz targets build with clang's libFuzzer.
TEST_PACKAGES+=(clang libclang-rt-14-dev)
# Argyll's dispwin is the reference loader of calibration files.
TEST_PACKAGES+=(argyll)
# xrandr lays out the outputs in the tests; weston with Xwayland is the X display of a Wayland desktop.
TEST_PACKAGES+=(x11-xserver-utils weston xwayland)
# The Wayland tests: a test compositor on wlroots' own protocol code; sway is
# a real wlroots compositor and gammastep a real gamma-control client.
TEST_PACKAGES+=(libwlroots-dev sway gammastep)
# The packages' tests: dpkg-buildpackage (dpkg-dev) with debhelper makes the
# Debian package (it checks that build-essential is there) and lintian judges
# it; unzip lists the Windows zip; man and
# groff render the man page.
TEST_PACKAGES+=(dpkg-dev debhelper build-essential lintian unzip man-db groff-base)
# The user units and the autostart entry: systemd's user manager,
# systemd-analyze and its autostart generator; the session bus that
# dbus-update-activation-environment (dbus-bin) hands variables to;
# desktop-file-validate.
TEST_PACKAGES+=(systemd dbus-user-session dbus-bin desktop-file-utils)
# The GNOME backend's and colord's tests: private buses, a stand-in service in
# Python, real mutter (headless) and colord.
TEST_PACKAGES+=(dbus-daemon python3-dbus python3-gi mutter colord)
# The Plasma tests: real KWin (5.27, on its virtual backend) and Debian's
# copy of the published XML of KWin's output protocols, which ours begins with.
TEST_PACKAGES+=(kwin-wayland plasma-wayland-protocols)
XORG_PACKAGES=(xserver-xorg-core xserver-xorg-video-dummy)
# Wine loads libXxf86vm for GDI gamma, but only recommends it. xgamma
# (x11-xserver-utils) changes the XF86VidMode ramp behind a running /KEEP.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 wine wine64 libxxf86vm1 x11-xserver-utils)

# Installs those of the named packages that are not installed yet.
ensure_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$package")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  local log
  log=$(mktemp)
  echo "kelvara: installing ${missing[*]}" >&2
  if ! { "${sudo[@]}" apt-get update -q && "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "kelvara: installing the packages failed; the whole log is $log" >&2
    return 1
  fi
  rm -f "$log"
}
