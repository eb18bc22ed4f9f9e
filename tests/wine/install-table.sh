#!/usr/bin/env bash
# /INSTALL and /UNINSTALL of Kelvara.exe under Wine on a private headless X
# server: the profile copied into Wine's colour folder by InstallColorProfileW
# under a name that replaces no file, its association recorded where Wine's
# mscms records it (a value under HKLM\Software\Microsoft\Windows NT\
# CurrentVersion\ICM\mntr, as `wine reg query` shows), the per-user calls
# (stubs in Wine 8 that would end the process) taken to the machine with the
# line that says so, the curves on the screen; /UNINSTALL ending the
# association, removing the file and loading the linear ramp; the refusals.
# DUMMY0 sends the EDID of tests/fixtures/edid/wide.edid, as a driver puts it
# in the output's EDID property: Wine keeps it in the monitor's registry key,
# from which Kelvara.exe takes the profile's colours and name.
# Usage: install-table.sh WINDOWS_BUILD_FOLDER X_PROPERTIES_TOOL
set -uo pipefail
x_properties=$2
edid_fixture=$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixtures/edid" && pwd)/wide.edid
# Before Wine starts: it reads the monitors once, with a fresh wineserver.
arrange_screen() {
  "$x_properties" set DUMMY0 EDID "$edid_fixture"
}
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
fixtures=$(cd "$here/../fixtures/calibration" && pwd)
color_folder=$WINEPREFIX/drive_c/windows/system32/spool/drivers/color
shown_folder='C:\windows\system32\spool\drivers\color'
icm_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\ICM\mntr'
# Kelvara.exe names a profile by its monitor and the day, in Wine's time zone, the host's.
today=$(date +%F)
made=Kelvara-DISPLAY1-$today.icc
linear=$scratch/linear.dat
perl -e 'print pack "v*", map { $_ * 257 } (0 .. 255) x 3' >"$linear"

# red_x_near PROFILE X: whether the X of its rXYZ tag (s15Fixed16) lies within 1 of X.
red_x_near() {
  perl -e '
    open my $f, "<:raw", $ARGV[0] or die; local $/; my $p = <$f>;
    my $count = unpack "N", substr($p, 128, 4);
    for my $i (0 .. $count - 1) {
      my ($sig, $at) = unpack "a4 N", substr($p, 132 + 12 * $i, 8);
      exit(abs(unpack("l>", substr($p, $at + 8, 4)) - $ARGV[1]) <= 1 ? 0 : 1) if $sig eq "rXYZ";
    }
    exit 1' "$1" "$2"
}

# associations: the profiles whose association Wine records, one a line, sorted.
associations() {
  wine reg query "$icm_key" 2>/dev/null | tr -d '\r' | awk '$2 == "REG_BINARY" { print $1 }' | sort
}

# profiles: the profiles of Kelvara's in the colour folder, sorted.
profiles() {
  find "$color_folder" -maxdepth 1 -iname 'Kelvara-*' -printf '%f\n' | sort
}

# uninstall_all: what an earlier case installed is ended, so that each case starts without.
uninstall_all() {
  wine "$scratch/bin/Kelvara.exe" /UNINSTALL >/dev/null 2>&1
}

# staged_left: profiles of Kelvara's anywhere in the prefix but the colour folder.
staged_left() {
  find "$WINEPREFIX/drive_c" -iname 'Kelvara-*.icc' -not -path "$color_folder/*" | head -5
}

# expect_state ASSOCIATIONS PROFILES: what Wine records and what its colour folder holds, each a list of names.
expect_state() {
  [[ $(associations | paste -sd ' ') == "$1" ]] || fail "associations '$(associations | paste -sd ' ')', expected '$1'"
  [[ $(profiles | paste -sd ' ') == "$2" ]] || fail "colour folder '$(profiles | paste -sd ' ')', expected '$2'"
  [[ -z $(staged_left) ]] || fail "a staged profile was left: $(staged_left)"
}

# install_errors LINE PROFILE: standard error of an install: LINE, then the
# line that takes PROFILE's association to the machine.
install_errors() {
  error_line "$1"
  error_line "Wine has no per-user association (its WcsAssociateColorProfileWithDevice is a stub that would end the \
run): $shown_folder\\$2 is the default profile of \\\\.\\DISPLAY1 for every user of the machine"
}
edid_colours='\\.\DISPLAY1: the profile has the colorants and white point of its EDID (KLV Wide 27), gamma 2.20'

# The machine's association holds, the file is in the colour folder with the
# dump's curves, and they are on the screen.
case_a_dump_is_installed_for_the_machine() {
  uninstall_all
  power_curves ramp.dat 1.1 0.9 1.6
  kelvara /INSTALL ramp.dat
  { opening_lines /INSTALL; printf '%s' "Used file: ramp.dat $crlf" 'Used monitor: \\.\DISPLAY1 '"$crlf" "$wrote"
    installed_line "$shown_folder\\$made"; printf '%s' "$set_ok$end"; } >expected
  install_errors "$edid_colours" "$made" >expected-errors
  expect_run 0 expected-errors
  expect_state "$made" "$made"
  vcgt_of "$color_folder/$made" >vcgt.dat
  expect_same_bytes ramp.dat vcgt.dat
  grep -qF "Kelvara calibration of KLV Wide 27, $today" "$color_folder/$made" || fail "the description names not the EDID's monitor and the day"
  # The EDID's red primary, adapted to D50, as tests/core/DisplayProfileTest.cpp has it: X 0x83A9.
  red_x_near "$color_folder/$made" $((0x83A9)) || fail "the red colorant is not the EDID's"
  save_screen_ramp screen.dat
  expect_same_bytes ramp.dat screen.dat
}

# An ICC profile goes in as it is; a .cal file's curves are loaded as dispwin loads them.
case_a_profile_and_a_cal_file_are_installed() {
  uninstall_all
  cp "$fixtures/power256.icc" "$fixtures/power1024.cal" .
  kelvara /INSTALL power256.icc
  [[ $status -eq 0 ]] || fail "/INSTALL of the profile ended with status $status: $(head -c 300 stderr)"
  expect_same_bytes power256.icc "$color_folder/$made"
  kelvara /INSTALL power1024.cal /MONITOR:1
  [[ $status -eq 0 ]] || fail "/INSTALL of the .cal file ended with status $status: $(head -c 300 stderr)"
  expect_state "${made%.icc}-2.icc $made" "${made%.icc}-2.icc $made"
  save_screen_ramp screen.dat
  expect_8_bit_steps_of "$fixtures/power1024.cal.dispwin.dat" screen.dat
}

# A file of the name in the colour folder is not replaced: the next number is taken.
case_a_file_in_the_colour_folder_is_never_replaced() {
  uninstall_all
  power_curves ramp.dat 1.1 0.9 1.6
  printf 'another program made this' >"$color_folder/$made"
  kelvara /INSTALL ramp.dat
  [[ $status -eq 0 ]] || fail "/INSTALL ended with status $status: $(head -c 300 stderr)"
  grep -q "Installed profile: .*${made%.icc}-2.icc" actual || fail "not installed as ${made%.icc}-2.icc: $(cat actual)"
  [[ $(cat "$color_folder/$made") == 'another program made this' ]] || fail "the other file was replaced"
  rm -f "$color_folder/$made"
}

# /UNINSTALL ends each association of Kelvara's, removes the files no
# monitor uses and loads the linear ramp, as no profile is the default then.
case_uninstall_ends_it() {
  uninstall_all
  power_curves ramp.dat 1.1 0.9 1.6
  kelvara /INSTALL ramp.dat
  [[ $status -eq 0 ]] || fail "/INSTALL ended with status $status"
  kelvara /UNINSTALL
  { opening_lines /UNINSTALL; printf '%s' 'Used monitor: \\.\DISPLAY1 '"$crlf"
    uninstalled_line "$shown_folder\\$made"; printf '%s' "$no_default_profile$set_ok$end"; } >expected
  expect_run 0
  expect_state "" ""
  save_screen_ramp screen.dat
  expect_same_bytes "$linear" screen.dat
  kelvara /UNINSTALL
  { opening_lines /UNINSTALL; printf '%s' 'Used monitor: \\.\DISPLAY1 '"$crlf$nothing_of_kelvaras"; } >expected
  expect_run 1
}

# A file /SET would refuse installs nothing.
case_a_refused_file_installs_nothing() {
  uninstall_all
  cp "$fixtures/base.icc" .
  kelvara /INSTALL base.icc
  { opening_lines /INSTALL; printf '%s' "Used file: base.icc $crlf"
    calibration_refused_line 'ICC profile without a vcgt tag: it holds no calibration curves'; } >expected
  expect_run 1
  expect_state "" ""
}

cases=(
  a_dump_is_installed_for_the_machine
  a_profile_and_a_cal_file_are_installed
  uninstall_ends_it
  a_file_in_the_colour_folder_is_never_replaced
  a_refused_file_installs_nothing
)
run_cases "${cases[@]}"
