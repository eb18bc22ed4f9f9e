#!/usr/bin/env bash
# kelvara against a real sway on its headless backend (run under on-sway.sh),
# whose output HEADLESS-1 offers the gamma control but has no gamma table: it
# is listed, and a load is refused with its line. No X display.
# Usage: on-sway.sh sway-table.sh KELVARA
set -uo pipefail
kelvara=$1
unset DISPLAY
# shellcheck source=SCRIPTDIR/../support/expected.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/expected.sh"
failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

"$kelvara" /MONITORS >out 2>err
status=$?
printf '%s' "$banner" "1: HEADLESS-1 1280x720+0+0 $crlf" "$end" >expected
if ! cmp -s out expected || [[ $status -ne 0 || -s err ]]; then
  echo "/MONITORS gave status $status:"; cat -A out; cat err; failed=1
fi

head -c 1536 /dev/zero | tr '\0' '\1' >day.dat
"$kelvara" /SET /MONITOR:1 day.dat >out 2>err
status=$?
set_refused_lines day.dat day.dat HEADLESS-1 >expected
refusal="kelvara: the Wayland compositor '$WAYLAND_DISPLAY' refused the gamma of output 'HEADLESS-1':"
refusal+=" it has no gamma table, or another program holds it"
if ! cmp -s out expected || [[ $status -ne 1 || $(cat err) != "$refusal" ]]; then
  echo "/SET gave status $status:"; diff <(cat -A expected) <(cat -A out) | head -12; cat err; failed=1
fi
exit $failed
