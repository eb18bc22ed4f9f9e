#!/usr/bin/env bash
# /EXPORT of Kelvara.exe under Wine on a private headless X server: the
# profile made of a dump and of a .cal file, read by argyll's iccdump, its
# vcgt checked by hand and loaded back by Kelvara.exe through Wine's mscms; an
# ICC profile written as it is; a monitor without an EDID (the dummy's
# outputs send none); the refusals.
# Usage: export-table.sh WINDOWS_BUILD_FOLDER
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
fixtures=$(cd "$here/../fixtures/calibration" && pwd)

# expect_iccdump PROFILE ENTRIES: argyll reads the profile and its vcgt table of ENTRIES entries.
expect_iccdump() {
  local dump
  dump=$(iccdump -v3 "$1" 2>&1) || fail "iccdump refused $1: ${dump:0:300}"
  grep -q "^  entries   = $2\$" <<<"$dump" || fail "iccdump shows no vcgt table of $2 entries"
  grep -qE "Kelvara calibration, [0-9]{4}-[0-9]{2}-[0-9]{2}$" <<<"$dump" || fail "no description with the date"
}

case_a_dump_becomes_a_profile_of_its_256_entries() {
  power_curves ramp.dat 1.1 0.9 1.6
  kelvara /EXPORT ramp.dat /TO:ramp.icc
  { export_lines ramp.dat ramp.icc; printf '%s' "$wrote$end"; } >expected
  expect_run 0
  expect_iccdump ramp.icc 256
  vcgt_of ramp.icc >vcgt.dat
  expect_same_bytes ramp.dat vcgt.dat
  expect_files ramp.dat ramp.icc vcgt.dat
}

# The profile, loaded back through Wine's mscms, gives what dispwin loaded
# from the .cal file (within 1, in Wine's 8-bit steps).
case_a_cal_file_becomes_a_profile_that_loads_its_curves() {
  cp "$fixtures/power1024.cal" .
  kelvara /EXPORT power1024.cal /TO:cal.icc
  { export_lines power1024.cal cal.icc cal_file_line 1024; printf '%s' "$wrote$end"; } >expected
  expect_run 0
  expect_iccdump cal.icc 1024
  kelvara /SET cal.icc
  [[ $status -eq 0 ]] || fail "/SET of the profile ended with status $status: $(head -c 300 stderr)"
  save_screen_ramp screen.dat
  expect_8_bit_steps_of "$fixtures/power1024.cal.dispwin.dat" screen.dat
}

case_an_icc_profile_is_written_as_it_is() {
  cp "$fixtures/power256.icc" .
  kelvara /EXPORT power256.icc /TO:copy.icc
  { export_lines power256.icc copy.icc vcgt_table_line 256
    printf '%s' "$wrote$end"; } >expected
  expect_run 0
  expect_same_bytes power256.icc copy.icc
}

case_a_monitor_without_edid_gets_srgbs_colours() {
  power_curves ramp.dat 1.1 0.9 1.6
  kelvara /EXPORT ramp.dat /TO:ramp.icc /MONITOR:1
  { export_lines ramp.dat ramp.icc; printf '%s' "Used monitor: \\\\.\\DISPLAY1 $crlf$wrote$end"; } >expected
  error_line '\\.\DISPLAY1: no EDID; the profile has sRGB'"'"'s colorants, white point and tone curves' \
    >expected-errors
  expect_run 0 expected-errors
  grep -q 'Kelvara calibration of \\\\.\\DISPLAY1, ' ramp.icc || fail "the description names no monitor"
}

case_refusals_write_nothing() {
  power_curves ClorsRamp.dat 1.1 0.9 1.6
  cp "$fixtures/base.icc" .
  mkdir folder
  kelvara /EXPORT
  { opening_lines /EXPORT; printf '%s' "Used file: ClorsRamp.dat $crlf$no_profile_file"; } >expected
  expect_run 1
  kelvara /EXPORT /TO:folder
  { export_lines ClorsRamp.dat folder; printf '%s' "$profile_not_regular"; } >expected
  expect_run 1
  kelvara /EXPORT base.icc /TO:out.icc
  { export_lines base.icc out.icc
    calibration_refused_line 'ICC profile without a vcgt tag: it holds no calibration curves'; } >expected
  expect_run 1
  expect_files ClorsRamp.dat base.icc folder
}

cases=(
  a_dump_becomes_a_profile_of_its_256_entries
  a_cal_file_becomes_a_profile_that_loads_its_curves
  an_icc_profile_is_written_as_it_is
  a_monitor_without_edid_gets_srgbs_colours
  refusals_write_nothing
)
run_cases "${cases[@]}"
