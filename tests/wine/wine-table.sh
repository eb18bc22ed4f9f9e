#!/usr/bin/env bash
# Kelvara.exe end to end under Wine on a private headless X server. Every case
# runs in a fresh folder and compares the whole output byte for byte, line
# ends included. Usage: wine-table.sh WINDOWS_BUILD_FOLDER
#
# Wine does GDI gamma through the server's XF86VidMode and keeps 8 bits per
# entry, and it refuses ramps that are no power curve; so the test ramps are
# power curves with values in 8-bit steps (multiples of 257). Wine has no ICM
# and no colour spaces, and its SelectCMM answers 1.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/lib/xserver.sh"

# C.UTF-8: the arguments reach Wine as UTF-8, and Wine takes the locale
# en-US, whose ANSI code page is 1252. The overrides keep wineboot from
# offering to install Mono and Gecko.
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
cleanup() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  stop_dummy_xorg
  rm -rf "$scratch"
}
trap cleanup EXIT

# The exes run from a folder of their own: Kelvara.exe must need no DLL beside it.
mkdir "$scratch/bin"
cp "$1/Kelvara.exe" "$1/HoldFile.exe" "$1/PrimaryDeviceGamma.exe" "$scratch/bin/" || exit 1
start_dummy_xorg "$scratch" || exit 1

# One prefix for the whole table, as wineboot takes seconds; the server is
# kept between the runs.
wineboot -i >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log"; exit 1; }
wineserver -p

crlf=$'\r\n'
banner="This is Color Managment utility for Store/Set Color Device Gamma Ramp $crlf"
usage=" >Kelvara.exe command [Dumpfilename.ext] $crlf"
usage+="command - For saving GammaRamp DAC table: type /WRITE in commnad string $crlf"
usage+=" for load GammaRamp table: type /SET $crlf"
report="CMM used!${crlf}ICM mode = OFF ${crlf}Current profile: (null) $crlf"
saved="Get Gamma Ramp - ok ${crlf}Write file - OK!$crlf"
loaded="set - OK!$crlf GammaRamp file sucessfuly store to device!${crlf}ICM mode = OFF $crlf"
end=" END $crlf"

# kelvara ARGUMENT...: runs Kelvara.exe here, its output into ./actual and its status into $status.
kelvara() {
  status=0
  wine "$scratch/bin/Kelvara.exe" "$@" >actual 2>stderr || status=$?
}

# save_screen_ramp FILE: the screen's ramp as Kelvara.exe saves it.
save_screen_ramp() {
  wine "$scratch/bin/Kelvara.exe" /WRITE "$1" >/dev/null 2>&1
}

# head_lines WORD FILE: the lines up to the colour report.
head_lines() {
  printf '%s' "$banner" " new used: '$1' argument $crlf" "Used file: $2 $crlf" "$report"
}

# listing FILE: the ramp table of a dump file.
listing() {
  local values
  mapfile -t values < <(od -An -v --endian=little -tu2 -w2 "$1" | tr -d ' ')
  printf ' GammaRamp Table:\r\n N: R - G - B \r\n'
  for i in {0..255}; do
    printf '%d: %d - %d - %d \r\n' "$i" "${values[i]}" "${values[i + 256]}" "${values[i + 512]}"
  done
}

# power_curves FILE RED GREEN BLUE: a dump file of power curves with these exponents.
power_curves() {
  perl -e 'print pack "v*", map { my $e = $_; map { 257 * int(255 * ($_ / 255) ** $e + 0.5) } 0 .. 255 } @ARGV' \
    "$2" "$3" "$4" >"$1"
}

# The checks print what differs and mark the case failed.
failed=0
fail() {
  echo "  $*"
  failed=1
}

# expect_run STATUS: ./actual must equal ./expected and the run must have ended with STATUS.
expect_run() {
  if ! cmp -s expected actual; then
    fail "output differs (cat -A of expected, actual):"
    diff <(cat -A expected) <(cat -A actual) | head -20 | sed 's/^/    /'
  fi
  [[ $status -eq $1 ]] || fail "exit status $status, expected $1"
  [[ ! -s stderr ]] || fail "stderr: $(head -c 300 stderr)"
}

expect_same_bytes() {
  cmp -s "$1" "$2" || fail "$2 does not hold the bytes of $1"
}

# expect_files NAME...: the folder holds these files beside the run's own, in this order.
expect_files() {
  local listed
  listed=$(ls -A | grep -vxE 'actual|expected|stderr' | sort | paste -sd ' ')
  [[ $listed == "$*" ]] || fail "the folder holds '$listed', expected '$*'"
}

case_no_arguments_prints_usage() {
  kelvara
  printf '%s' "$banner" "$usage" >expected
  expect_run 0
}

case_list_lists_a_zero_ramp_and_touches_no_file() {
  kelvara /LIST
  head -c 1536 /dev/zero >../zeros.dat
  { head_lines /LIST ClorsRamp.dat; listing ../zeros.dat; printf '%s' "$end"; } >expected
  expect_run 0
  expect_files
}

# A fresh server's ramp is the identity.
case_write_saves_the_screen_ramp_to_the_default_file() {
  kelvara /write
  perl -e 'print pack "v*", map { 257 * ($_ % 256) } 0 .. 767' >../identity.dat
  { head_lines /WRITE ClorsRamp.dat; printf '%s' "$saved"; listing ../identity.dat; printf '%s' "$end"; } >expected
  expect_run 0
  expect_same_bytes ../identity.dat ClorsRamp.dat
}

case_set_loads_a_file_that_write_saves_back() {
  power_curves ramp.dat 0.8 1.4 2.2
  kelvara /SET ramp.dat
  { head_lines /SET ramp.dat; printf '%s' "$loaded"; listing ramp.dat; printf '%s' "$end"; } >expected
  expect_run 0
  kelvara /WRITE copy.dat
  { head_lines /WRITE copy.dat; printf '%s' "$saved"; listing ramp.dat; printf '%s' "$end"; } >expected
  expect_run 0
  expect_same_bytes ramp.dat copy.dat
}

case_set_of_a_ramp_the_display_refuses_fails() {
  save_screen_ramp before.dat
  perl -e 'print pack "v*", map { 257 * (255 - $_ % 256) } 0 .. 767' >inverted.dat
  kelvara /SET inverted.dat
  { head_lines /SET inverted.dat; printf 'Could not set Gamma Ramp to device!\r\nICM mode = OFF \r\n'
    listing inverted.dat; printf '%s' "$end"; } >expected
  expect_run 1
  save_screen_ramp after.dat
  expect_same_bytes before.dat after.dat
}

case_set_of_a_missing_file_fails_with_error_2() {
  kelvara /SET missing.dat
  { head_lines /SET missing.dat; printf 'Could open read file (error 2)\n'; } >expected
  expect_run 1
  expect_files
}

case_write_into_a_missing_folder_fails_with_error_3() {
  kelvara /WRITE 'no-folder\ramp.dat'
  { head_lines /WRITE 'no-folder\ramp.dat'; printf 'Get Gamma Ramp - ok \r\nCould not create file (error 3)\n'; } >expected
  expect_run 1
  expect_files
}

# Another process holds the file open, sharing nothing: neither save nor load
# may open it, and the save must not have emptied it.
case_a_file_held_open_elsewhere_fails_with_error_32() {
  power_curves held.dat 1.1 0.9 1.6
  cp held.dat ../held-before.dat
  coproc holder { wine "$scratch/bin/HoldFile.exe" held.dat; }
  local ready=
  read -r ready <&"${holder[0]}"
  [[ $ready == held* ]] || fail "HoldFile did not hold the file"
  kelvara /WRITE held.dat
  { head_lines /WRITE held.dat; printf 'Get Gamma Ramp - ok \r\nCould not create file (error 32)\n'; } >expected
  expect_run 1
  kelvara /SET held.dat
  { head_lines /SET held.dat; printf 'Could open read file (error 32)\n'; } >expected
  expect_run 1
  exec {holder[1]}>&-
  wait "$holder_PID" || fail "HoldFile ended with status $?"
  expect_same_bytes ../held-before.dat held.dat
}

case_set_of_a_1000_byte_file_is_refused() {
  save_screen_ramp before.dat
  power_curves ramp.dat 1.3 0.6 2.0
  head -c 1000 ramp.dat >short.dat
  kelvara /SET short.dat
  { head_lines /SET short.dat; printf 'Not a GammaRamp dump file: it must hold exactly 1536 bytes!\r\n'; } >expected
  expect_run 1
  save_screen_ramp after.dat
  expect_same_bytes before.dat after.dat
}

# The output shows the name in code page 1252; the file bears it in UTF-16,
# which Wine stores as UTF-8.
case_write_to_a_name_of_the_ansi_code_page() {
  kelvara /WRITE 'Größe.dat'
  save_screen_ramp screen.dat
  { head_lines /WRITE $'Gr\xf6\xdfe.dat'; printf '%s' "$saved"; listing screen.dat; printf '%s' "$end"; } >expected
  expect_run 0
  expect_files 'Größe.dat' screen.dat
  expect_same_bytes screen.dat 'Größe.dat'
}

# 1252 has no U+0101; its best fit would be 'a', the name of another file.
case_a_name_outside_the_ansi_code_page_is_refused() {
  power_curves Kurve-a.dat 1.0 1.0 1.0
  cp Kurve-a.dat ../Kurve-a-before.dat
  kelvara /WRITE 'Kurve-ā.dat'
  printf '%s' "$banner" " new used: '/WRITE' argument $crlf" \
    "Dump file name cannot be written in the code page of this system!$crlf" >expected
  expect_run 1
  expect_files Kurve-a.dat
  expect_same_bytes ../Kurve-a-before.dat Kurve-a.dat
}

# The gamma calls' fallback alone: the primary display device's DC sets the
# ramp that the whole-screen DC then reads.
case_primary_display_device_sets_the_screen_ramp() {
  power_curves ramp.dat 1.2 0.7 1.8
  wine "$scratch/bin/PrimaryDeviceGamma.exe" ramp.dat >read-back.dat || fail "PrimaryDeviceGamma ended with status $?"
  expect_same_bytes ramp.dat read-back.dat
  save_screen_ramp screen.dat
  expect_same_bytes ramp.dat screen.dat
}

# In this order: the first write still finds the fresh server's ramp.
cases=(
  no_arguments_prints_usage
  list_lists_a_zero_ramp_and_touches_no_file
  write_saves_the_screen_ramp_to_the_default_file
  set_loads_a_file_that_write_saves_back
  set_of_a_ramp_the_display_refuses_fails
  set_of_a_missing_file_fails_with_error_2
  write_into_a_missing_folder_fails_with_error_3
  a_file_held_open_elsewhere_fails_with_error_32
  set_of_a_1000_byte_file_is_refused
  write_to_a_name_of_the_ansi_code_page
  a_name_outside_the_ansi_code_page_is_refused
  primary_display_device_sets_the_screen_ramp
)
failures=0
for name in "${cases[@]}"; do
  mkdir -p "$scratch/cases/$name/work"
  if (cd "$scratch/cases/$name/work" && "case_$name"; exit "$failed"); then
    echo "ok   $name"
  else
    echo "FAIL $name"
    failures=$((failures + 1))
  fi
done
echo "$failures of ${#cases[@]} cases failed"
[[ $failures -eq 0 ]]
