#!/usr/bin/env bash
# kelvara against a real sway on its headless backend (run under on-sway.sh),
# whose output HEADLESS-1 offers the gamma control but has no gamma table: it
# is listed, and a load is refused with its line. No X display.
# Usage: on-sway.sh sway-table.sh KELVARA
set -uo pipefail
kelvara=$1
unset DISPLAY
crlf=$'\r'
banner="This is Color Managment utility for Store/Set Color Device Gamma Ramp $crlf"
failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

out=$("$kelvara" /MONITORS 2>err)
status=$?
expected="$banner
1: HEADLESS-1 1280x720+0+0 $crlf
 END $crlf"
[[ $out == "$expected" && $status -eq 0 && ! -s err ]] || {
  echo "/MONITORS gave status $status:"; printf '%s\n' "$out"; cat err; failed=1
}

head -c 1536 /dev/zero | tr '\0' '\1' >day.dat
out=$("$kelvara" /SET /MONITOR:1 day.dat 2>err)
status=$?
refusal="kelvara: the Wayland compositor '$WAYLAND_DISPLAY' refused the gamma of output 'HEADLESS-1':"
refusal+=" it has no gamma table, or another program holds it"
[[ $status -eq 1 && $(cat err) == "$refusal" && $out == *"Could not set Gamma Ramp to device!$crlf"* ]] || {
  echo "/SET gave status $status:"; printf '%s\n' "$out" | head -12; cat err; failed=1
}
exit $failed
