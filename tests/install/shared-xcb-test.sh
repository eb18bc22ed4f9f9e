#!/usr/bin/env bash
# The tool built where the static XCB archives are missing (as the option
# KELVARA_SHARED_XCB makes it): it links the shared libxcb and libxcb-randr
# and lists the monitors of the dummy Xorg that runs this test
# (on-dummy-xorg.sh). Usage: shared-xcb-test.sh SOURCE_FOLDER
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=SCRIPTDIR/../support/expected.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/expected.sh"
source_folder=$1
build=$scratch/build

cmake -S "$source_folder" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKELVARA_SHARED_XCB=ON \
  >"$scratch/configure.log" 2>&1 || fail "configure failed: $(tail -n 20 "$scratch/configure.log")"
grep -q 'XCB: linked as shared libraries' "$scratch/configure.log" || fail "the shared libraries were not chosen"
cmake --build "$build" --target kelvara -j "$(nproc)" >"$scratch/build.log" 2>&1 ||
  fail "the build failed: $(tail -n 20 "$scratch/build.log")"
libraries=$(ldd "$build/kelvara")
[[ $libraries == *libxcb.so.1* && $libraries == *libxcb-randr.so.0* ]] || fail "not linked shared: $libraries"

out=$(env -u WAYLAND_DISPLAY "$build/kelvara" /MONITORS; echo "status $?")
[[ $out == "${banner}1: DUMMY0 1024x768+0+0 gamma 256 primary $crlf${end}status 0" ]] ||
  fail "/MONITORS gave: $(printf '%s' "$out" | cat -A)"
exit "$failed"
