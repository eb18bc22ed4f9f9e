#!/usr/bin/env bash
# The packages that CPack makes: the Debian package, its fields and files
# (library dependencies computed by dpkg-shlibdeps, Little CMS recommended),
# and, given the Windows build folder, the zip of Kelvara.exe.
# Usage: package-test.sh BUILD_FOLDER VERSION [WINDOWS_BUILD_FOLDER]
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$1 version=$2 windows=${3:-}

cpack --config "$build/CPackConfig.cmake" -B "$scratch/deb" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -20 "$scratch/cpack.log")"
deb=$(ls "$scratch"/deb/*.deb 2>/dev/null)
[[ $(basename "$deb") == "kelvara_${version}_$(dpkg --print-architecture).deb" ]] || fail "the package is '$deb'"

# field NAME: the value of a control field.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == kelvara ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ $(field Recommends) == "liblcms2-2, libwayland-client0" ]] || fail "Recommends: $(field Recommends)"
[[ $(field Maintainer) == *'<'*'@'*'>' ]] || fail "Maintainer: $(field Maintainer)"
[[ -n $(field Description) ]] || fail "no Description"
# The versions come from the libraries' symbols files: only their names are spelled out here.
depends=$(field Depends)
[[ $depends =~ (^|, )"libc6 (>= "[0-9.]+")"(,|$) ]] || fail "Depends has no computed libc6: $depends"
[[ $depends != *lcms* && $depends != *wayland* ]] ||
  fail "Little CMS and libwayland-client, loaded when needed, are recommendations, not dependencies: $depends"

listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(printf '%s\n' ./usr/bin/kelvara ./usr/lib/kelvara/kelvara-dbus.so \
  ./usr/lib/systemd/user/kelvara-keep.service ./usr/share/doc/kelvara/LICENSE ./usr/share/doc/kelvara/README.md \
  ./usr/share/man/man1/kelvara.1.gz | sort)
[[ $listed == "$expected" ]] || fail "the package holds:"$'\n'"$listed"

dpkg-deb -x "$deb" "$scratch/root"
grep -qxF 'ExecStart=/usr/bin/kelvara /KEEP %h/.config/kelvara/day.dat' \
  "$scratch/root/usr/lib/systemd/user/kelvara-keep.service" || fail "the unit does not start /usr/bin/kelvara"
[[ $("$scratch/root/usr/bin/kelvara" --version | tail -n 1) == "Kelvara $version"* ]] ||
  fail "the packaged tool does not tell its version"

if [[ -n $windows ]]; then
  cpack --config "$windows/CPackConfig.cmake" -B "$scratch/zip" >"$scratch/cpack.log" 2>&1 ||
    fail "cpack of the Windows build failed: $(tail -20 "$scratch/cpack.log")"
  zip=$scratch/zip/Kelvara-$version-win64.zip
  listed=$(unzip -Z1 "$zip" 2>&1 | sort)
  expected=$(printf "Kelvara-$version-win64/%s\n" Kelvara.exe LICENSE README.md | sort)
  [[ $listed == "$expected" ]] || fail "the zip holds:"$'\n'"$listed"
fi
exit "$failed"
