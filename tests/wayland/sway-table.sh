#!/usr/bin/env bash
# kelvara against a real sway on its headless backend (run under on-sway.sh),
# whose output HEADLESS-1 offers the gamma control but has no gamma table: it
# is listed, and a load is refused with its line. No X display.
# Usage: on-sway.sh sway-table.sh KELVARA
set -uo pipefail
kelvara=$1
unset DISPLAY
source "$(dirname "${BASH_SOURCE[0]}")/../support/expected.sh"
failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

"$kelvara" /MONITORS >out 2>err
status=$?
printf '%s' "$banner" "1: HEADLESS-1 1280x720+0+0 $crlf" "$end" >expected
cmp -s out expected && [[ $status -eq 0 && ! -s err ]] || {
  echo "/MONITORS gave status $status:"; cat -A out; cat err; failed=1
}

head -c 1536 /dev/zero | tr '\0' '\1' >day.dat
"$kelvara" /SET /MONITOR:1 day.dat >out 2>err
status=$?
set_refused_lines day.dat day.dat HEADLESS-1 >expected
refusal="kelvara: the Wayland compositor '$WAYLAND_DISPLAY' refused the gamma of output 'HEADLESS-1':"
refusal+=" it has no gamma table, or another program holds it"
[[ $status -eq 1 && $(cat err) == "$refusal" ]] && cmp -s out expected || {
  echo "/SET gave status $status:"; diff <(cat -A expected) <(cat -A out) | head -12; cat err; failed=1
}
exit $failed
