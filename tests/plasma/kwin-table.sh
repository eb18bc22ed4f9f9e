#!/usr/bin/env bash
# The built kelvara and the output profile calls against the real KWin 5.27
# (run by on-kwin.sh): its output management is version 3, before the ICC
# profile request, and its output devices version 2, which tell no profile.
# KWin lists its outputs to any client. The driver ends with 4 where there
# is no loader, 1 where a call is refused. Usage: kwin-table.sh KELVARA PROFILE-DRIVER
set -uo pipefail
kelvara=$1
driver=$2
# shellcheck source=SCRIPTDIR/../support/expected.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/expected.sh"
failures=0
check() {  # NAME EXPECTED ACTUAL
  if [[ $2 == "$3" ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    diff <(printf '%s' "$2") <(printf '%s' "$3") | sed 's/^/  /'
    failures=$((failures + 1))
  fi
}
# KWin takes its time to make its output once its socket is there.
for _ in $(seq 100); do
  out=$(XDG_CURRENT_DESKTOP=KDE "$kelvara" /MONITORS 2>/dev/null) && [[ $out == *Virtual-0* ]] && break
  sleep 0.1
done

refusal="kelvara: KWin takes no ICC profile for an output here: its output management (kde_output_management_v2) is version 3, and the ICC profile request came with version 6, in Plasma 6; the KWin of Plasma 5 applies no ICC profile on Wayland and takes no Gamma Ramp from programs, so nothing keeps a calibration in this session (a Plasma session on X11 does: there Kelvara hands it to colord, or /KEEP holds it)"

err=$("$driver" set Virtual-0 /tmp/kelvara.icc ICC 2>&1 >/dev/null)
check "assigning a profile is refused: no loader" "$refusal 4" "$err $?"
err=$("$driver" takes 2>&1 >/dev/null)
check "KWin 5.27 takes no profile" "$refusal 4" "$err $?"
err=$("$driver" get Virtual-0 2>&1 >/dev/null)
check "its devices tell no profile" \
  "kelvara: KWin does not tell the ICC profile of output 'Virtual-0' (its output device is version 2, before 5) 1" \
  "$err $?"
# /INSTALL finds no loader here: it says why, and leaves no profile behind.
work=$(mktemp -d)
head -c 1536 /dev/zero | tr '\0' '\1' >"$work/day.dat"
out=$(cd "$work" && XDG_CURRENT_DESKTOP=KDE XDG_DATA_HOME="$work/data" "$kelvara" /INSTALL day.dat 2>"$work/err"
  echo "status $?")
check "/INSTALL finds no loader" \
  "${banner} new used: '/INSTALL' argument ${crlf}Used file: day.dat ${crlf}Used monitor: Virtual-0 ${crlf}${no_loader}status 1" \
  "$out"
check "/INSTALL says why" "$refusal" "$(cat "$work/err")"
check "/INSTALL leaves no profile" "" "$(find "$work/data" -type f 2>/dev/null)"
rm -rf "$work"
out=$(XDG_CURRENT_DESKTOP=KDE "$kelvara" /MONITORS 2>&1; echo "status $?")
check "/MONITORS lists KWin's output" "${banner}1: Virtual-0 1024x768+0+0 $crlf${end}status 0" "$out"
echo "$failures failed"
[[ $failures -eq 0 ]]
