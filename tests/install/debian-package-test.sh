#!/usr/bin/env bash
# The Debian package as `dpkg-buildpackage -us -uc -b` makes it from a copy of
# the source tree: the package and its -dbgsym, their fields and files, no
# maintainer script, lintian --pedantic with no error and no warning, the
# hardening in the ELF file, and what the package installs: the tool that
# loads libsystemd in a GNOME session, the units and the autostart entry naming /usr/bin/kelvara,
# the man page with its version. Usage: debian-package-test.sh SOURCE_FOLDER VERSION
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source_folder=$1 version=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
arch=$(dpkg --print-architecture)

# The tree as a clone would have it (uncommitted files too), without build/.
tree=$scratch/kelvara-$version
mkdir "$tree"
if git -C "$source_folder" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$source_folder" && git ls-files -z -co --exclude-standard | grep -zv '^build/' | tar -cf - --null -T -) |
    tar -C "$tree" -xf -
else
  tar -C "$source_folder" --exclude=./build -cf - . | tar -C "$tree" -xf -
fi

[[ $(cd "$tree" && dpkg-parsechangelog -S Version) == "$version" ]] ||
  fail "debian/changelog's version is not the project's $version: $(cd "$tree" && dpkg-parsechangelog -S Version)"

(cd "$tree" && DEB_BUILD_OPTIONS=parallel=$(nproc) dpkg-buildpackage -us -uc -b) >"$scratch/build.log" 2>&1 || {
  fail "dpkg-buildpackage failed: $(tail -n 30 "$scratch/build.log")"
  exit "$failed"
}
deb=$scratch/kelvara_${version}_$arch.deb
dbgsym=$scratch/kelvara-dbgsym_${version}_$arch.deb
[[ -f $deb && -f $dbgsym ]] || { fail "the packages made: $(ls "$scratch")"; exit "$failed"; }

# field NAME: the value of the package's control field.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == kelvara ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ $(field Recommends) == "liblcms2-2, libwayland-client0, libsystemd0" ]] || fail "Recommends: $(field Recommends)"
# The versions come from the libraries' symbols files: only their names are spelled out here.
depends=$(field Depends)
for library in libc6 libxcb1 libxcb-randr0; do
  [[ $depends =~ (^|, )"$library (>= "[0-9.]+")"(,|$) ]] || fail "Depends has no computed $library: $depends"
done
[[ $depends != *lcms* && $depends != *wayland* && $depends != *systemd* ]] ||
  fail "Little CMS, libwayland-client and libsystemd, loaded when needed, are recommendations, not dependencies: $depends"
description=$(field Description)
for display in X11 wlroots GNOME; do
  [[ $description == *"$display"* ]] || fail "the description leaves out $display: $description"
done
[[ $description != *Windows* ]] || fail "the description of a Linux package names Windows: $description"

# No maintainer script and no conffile: nothing calls ldconfig, enables a
# unit for every user, or stays behind after apt-get remove.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sort | tr '\n' ' ')
[[ $control == "./ ./control ./md5sums " ]] || fail "the control archive holds: $control"

# listed DEB: the package's files and links, without its folders.
listed() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
expected=$(printf '%s\n' ./usr/bin/kelvara \
  ./usr/lib/systemd/user/kelvara-keep.service ./usr/lib/systemd/user/kelvara-keep@.service \
  ./usr/share/doc/kelvara/README.md.gz ./usr/share/doc/kelvara/changelog.gz ./usr/share/doc/kelvara/copyright \
  ./usr/share/kelvara/kelvara-keep.desktop ./usr/share/lintian/overrides/kelvara ./usr/share/man/man1/kelvara.1.gz |
  sort)
[[ $(listed "$deb") == "$expected" ]] || fail "the package holds:"$'\n'"$(listed "$deb")"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$dbgsym" "$scratch/debug"
elves=("$root/usr/bin/kelvara")
for elf in "${elves[@]}"; do
  name=${elf#"$root"}
  dynamic=$(readelf -dW "$elf")
  [[ $dynamic =~ FLAGS.*BIND_NOW ]] || fail "$name is not linked with -z now"
  readelf -lW "$elf" | grep -q GNU_RELRO || fail "$name has no RELRO segment"
  symbols=$(readelf --dyn-syms -W "$elf")
  [[ $symbols =~ __[a-z]+_chk@ ]] || fail "$name calls no fortified function: not built with _FORTIFY_SOURCE"
  [[ $symbols == *__stack_chk_fail@* ]] || fail "$name is not built with the stack protector"
  readelf -SW "$elf" | grep -q '\.debug_info' && fail "$name is not stripped"
  # The -dbgsym package holds its debug information, found by build id.
  id=$(readelf -nW "$elf" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
  [[ -n $id && -f $scratch/debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug ]] ||
    fail "the -dbgsym package has no debug file for $name (build id '$id')"
done
readelf -hW "$root/usr/bin/kelvara" | grep -q 'Type: *DYN' || fail "the tool is not position-independent"

# Only the overridden kept spellings are told, and never a hardening tag.
lintian_out=$(lintian --pedantic -I --fail-on none "$scratch/kelvara_${version}_$arch.changes" 2>&1)
problems=$(grep -E '^(E|W): |hardening-|unused-override|mismatched-override' <<<"$lintian_out")
[[ -z $problems ]] || fail "lintian:"$'\n'"$lintian_out"

grep -qxF 'ExecStart=/usr/bin/kelvara /KEEP %h/.config/kelvara/day.dat' \
  "$root/usr/lib/systemd/user/kelvara-keep.service" || fail "kelvara-keep.service does not start /usr/bin/kelvara"
grep -qxF 'ExecStart=/usr/bin/kelvara /KEEP /MONITOR:%i %h/.config/kelvara/%i.dat' \
  "$root/usr/lib/systemd/user/kelvara-keep@.service" || fail "kelvara-keep@.service does not start /usr/bin/kelvara"
grep -qxF 'Exec=sh -c "cd && exec '\''/usr/bin/kelvara'\'' /KEEP .config/kelvara/day.dat"' \
  "$root/usr/share/kelvara/kelvara-keep.desktop" || fail "the autostart entry does not start /usr/bin/kelvara"

"$here/man-page-test.sh" "$root/usr/share/man/man1/kelvara.1.gz" "$version" || fail "the packaged man page"

[[ $("$root/usr/bin/kelvara" --version | tail -n 1) == "Kelvara $version"* ]] ||
  fail "the packaged tool does not tell its version"
# In a GNOME Wayland session whose session bus is not there, libsystemd is
# loaded and fails to reach the bus; a library not found would say "cannot load".
err=$(env -u DISPLAY WAYLAND_DISPLAY=kelvara-nowhere XDG_CURRENT_DESKTOP=GNOME \
  DBUS_SESSION_BUS_ADDRESS=unix:path="$scratch/no-bus" "$root/usr/bin/kelvara" /MONITORS 2>&1 >/dev/null)
[[ $err == *"cannot reach the session bus for GNOME's display service"* ]] ||
  fail "the packaged tool did not load libsystemd: $err"
exit "$failed"
