#!/usr/bin/env bash
# /EXPORT of Kelvara.exe under Wine on a private headless X server: the
# profile made of a dump and of a .cal file, read by argyll's iccdump, its
# vcgt checked by hand and loaded back by Kelvara.exe through Wine's mscms; an
# ICC profile written as it is; a monitor without an EDID (the dummy's
# outputs send none); the Advanced Color form of each (/MHC2), its MHC2 tag read
# by hand; the refusals.
# Usage: export-table.sh WINDOWS_BUILD_FOLDER
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
fixtures=$(cd "$here/../fixtures/calibration" && pwd)

# mhc2_of PROFILE: the regamma LUTs of its MHC2 tag as a dump holds curves,
# three planes of 16-bit little-endian entries, each s15Fixed16 value v
# taken back to the level round(v * 65535 / 65536). Read by hand, as
# Microsoft's page defines the tag: 'MHC2', 0, the count (1 to 4096), the
# minimum and peak luminance, the offsets of the matrix (here the identity,
# twelve values row by row) and of the three LUTs from the tag's start; each
# LUT 'sf32', 0, then the count's values. Dies on a field that breaks the
# definition; first prints "COUNT MIN PEAK" on
# standard error, the luminance in units of 1/65536.
mhc2_of() {
  perl -e '
    open my $f, "<:raw", $ARGV[0] or die; local $/; my $p = <$f>;
    my $count = unpack "N", substr($p, 128, 4);
    for my $i (0 .. $count - 1) {
      my ($sig, $at, $size) = unpack "a4 N N", substr($p, 132 + 12 * $i, 12);
      next unless $sig eq "MHC2";
      my $tag = substr($p, $at, $size);
      my ($type, $reserved, $entries, $min, $peak, $matrix, @luts) = unpack "a4 N N N N N N N N", $tag;
      die "not an MHC2 tag\n" unless $type eq "MHC2" && $reserved == 0 && $entries >= 1 && $entries <= 4096;
      die "matrix past the tag\n" if $matrix + 48 > $size;
      my @matrix = unpack "N12", substr($tag, $matrix, 48);
      die "matrix @matrix not the identity\n" unless "@matrix" eq join " ", 65536, 0, 0, 0, 0, 65536, 0, 0, 0, 0, 65536, 0;
      print STDERR "$entries $min $peak\n";
      for my $lut (@luts) {
        die "LUT past the tag\n" if $lut + 8 + 4 * $entries > $size;
        my ($array, $zero) = unpack "a4 N", substr($tag, $lut, 8);
        die "not an sf32 array\n" unless $array eq "sf32" && $zero == 0;
        print pack "v*", map { int($_ * 65535 / 65536 + 0.5) } unpack "N*", substr($tag, $lut + 8, 4 * $entries);
      }
      exit;
    }
    die "no MHC2\n"' "$1"
}

# luminance_line: the line of an export in the MHC2 form without a monitor.
luminance_line() {
  error_line "the MHC2 tag has the luminance of sRGB's reference display, as no monitor is named: \
peak 80 cd/m2, minimum 0 cd/m2, full frame 80 cd/m2"
}

# expect_mhc2 PROFILE ENTRIES: argyll reads the profile, its MHC2 tag holds
# ENTRIES entries of sRGB's reference luminance (80 cd/m2, black 0), and its
# LUTs are the profile's vcgt curves.
expect_mhc2() {
  local dump
  dump=$(iccdump -v3 "$1" 2>&1) || fail "iccdump refused $1: ${dump:0:300}"
  grep -q "sig      'MHC2'" <<<"$dump" || fail "iccdump shows no MHC2 tag"
  grep -qE "Kelvara calibration, [0-9]{4}-[0-9]{2}-[0-9]{2}, Advanced Color$" <<<"$dump" ||
    fail "no description of the Advanced Color form"
  mhc2_of "$1" >luts.dat 2>mhc2.txt || fail "the MHC2 tag does not read: $(cat mhc2.txt)"
  [[ $(cat mhc2.txt) == "$2 0 $((80 * 65536))" ]] || fail "MHC2 count and luminance: $(cat mhc2.txt)"
  vcgt_of "$1" >vcgt.dat
  expect_same_bytes vcgt.dat luts.dat
}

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

# The MHC2 form of each kind of file: its LUTs at the file's resolution, a
# dump's its own entries, and its vcgt kept, which Wine's mscms loads.
case_a_dump_becomes_an_mhc2_profile() {
  power_curves ramp.dat 1.1 0.9 1.6
  kelvara /EXPORT ramp.dat /MHC2 /TO:acm.icc
  { export_lines ramp.dat acm.icc; printf '%s' "$wrote$end"; } >expected
  luminance_line >expected-errors
  expect_run 0 expected-errors
  expect_mhc2 acm.icc 256
  expect_same_bytes ramp.dat luts.dat
}

case_cal_files_become_mhc2_profiles() {
  local entries
  for entries in 256 1024; do
    cp "$fixtures/power$entries.cal" .
    kelvara /EXPORT "power$entries.cal" /TO:acm.icc /mhc2
    { export_lines "power$entries.cal" acm.icc cal_file_line "$entries"; printf '%s' "$wrote$end"; } >expected
    luminance_line >expected-errors
    expect_run 0 expected-errors
    expect_mhc2 acm.icc "$entries"
  done
  kelvara /SET acm.icc
  [[ $status -eq 0 ]] || fail "/SET of the profile ended with status $status: $(head -c 300 stderr)"
  save_screen_ramp screen.dat
  expect_8_bit_steps_of "$fixtures/power1024.cal.dispwin.dat" screen.dat
}

# Not written as it is: made into the form from its vcgt.
case_an_icc_profile_becomes_an_mhc2_profile_of_its_vcgt() {
  cp "$fixtures/power256.icc" .
  kelvara /EXPORT power256.icc /TO:acm.icc /MHC2
  { export_lines power256.icc acm.icc vcgt_table_line 256; printf '%s' "$wrote$end"; } >expected
  luminance_line >expected-errors
  expect_run 0 expected-errors
  expect_mhc2 acm.icc 256
  vcgt_of power256.icc >source.dat
  expect_same_bytes source.dat luts.dat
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
  a_dump_becomes_an_mhc2_profile
  cal_files_become_mhc2_profiles
  an_icc_profile_becomes_an_mhc2_profile_of_its_vcgt
  refusals_write_nothing
)
run_cases "${cases[@]}"
