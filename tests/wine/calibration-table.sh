#!/usr/bin/env bash
# Calibration files loaded by Kelvara.exe under Wine on a private headless X
# server: ICC profiles (through Wine's mscms) and ArgyllCMS .cal files.
# Usage: calibration-table.sh WINDOWS_BUILD_FOLDER
#
# The oracle is what argyll's dispwin loaded from the same fixtures into a
# CRTC of the dummy Xorg (FIXTURE.dispwin.dat, see make-fixtures.sh there).
# Kelvara's ramp agrees with it within 1 per entry (tests/calibration), and
# Wine keeps 8 bits of each entry, v becoming (v >> 8) * 257: so every entry
# on the screen is (w >> 8) * 257 for a w within 1 of dispwin's. The fixtures
# are power curves without offsets: Wine (8.0) refuses a ramp that starts
# above its power curve's first step, as table256 and table1024 do.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
fixtures=$(cd "$here/../fixtures/calibration" && pwd)

# expect_loaded_listing STATUS DISPWIN_DAT: ./actual begins with ./expected,
# then lists a ramp within 1 per entry of DISPWIN_DAT's and ends; the run
# ended with STATUS.
expect_loaded_listing() {
  local size problem
  size=$(stat -c %s expected)
  if ! cmp -s expected <(head -c "$size" actual); then
    fail "output differs (cat -A of expected, actual):"
    diff <(cat -A expected) <(head -c "$size" actual | cat -A) | head -20 | sed 's/^/    /'
  fi
  problem=$(tail -c +"$((size + 1))" actual | perl -e '
    open my $d, "<:raw", $ARGV[0] or die; local $/; my @d = unpack "v*", <$d>; $/ = "\r\n";
    my @lines = map { chomp; $_ } <STDIN>;
    @lines == 259 or print("the listing has ", scalar @lines, " lines, not 259"), exit;
    $lines[0] eq " GammaRamp Table:" && $lines[1] eq " N: R - G - B " or print("no listing heading"), exit;
    $lines[258] eq " END " or print("no END line"), exit;
    for my $i (0 .. 255) {
      my @v = $lines[$i + 2] =~ /^$i: (\d+) - (\d+) - (\d+) $/ or print("row $i reads \"$lines[$i + 2]\""), exit;
      for my $p (0 .. 2) {
        abs($v[$p] - $d[256 * $p + $i]) <= 1 or print("row $i lists $v[$p], dispwin ", $d[256 * $p + $i]), exit;
      }
    }' "$2")
  [[ -z $problem ]] || fail "$problem"
  [[ $status -eq $1 ]] || fail "exit status $status, expected $1"
  [[ ! -s stderr ]] || fail "stderr: $(head -c 300 stderr)"
}

# load_fixture NAME READ_LINE...: /SET of the fixture, with the line that says
# what was read (printed by the command READ_LINE...), and what the screen then holds.
load_fixture() {
  cp "$fixtures/$1" .
  save_screen_ramp before.dat
  kelvara /SET "$1"
  { head_lines /SET "$1"; "${@:2}"; printf '%s' "$loaded"; } >expected
  expect_loaded_listing 0 "$fixtures/$1.dispwin.dat"
  save_screen_ramp screen.dat
  expect_8_bit_steps_of "$fixtures/$1.dispwin.dat" screen.dat
  ! cmp -s before.dat screen.dat || fail "the screen's ramp did not change"
}

case_profile_with_a_vcgt_table_of_256_entries() {
  load_fixture power256.icc vcgt_table_line 256
}

case_profile_with_a_vcgt_table_of_1024_entries() {
  load_fixture power1024.icc vcgt_table_line 1024
}

case_cal_file_of_256_rows() {
  load_fixture power256.cal cal_file_line 256
}

case_cal_file_of_1024_rows() {
  load_fixture power1024.cal cal_file_line 1024
}

# The smallest display profile with a formula-type vcgt tag: a 128-byte
# header, a tag directory of one entry and the tag, big-endian, its numbers
# s15Fixed16: gamma 2.2, 1.8, 0.7; minimum 0 (Wine takes no other); maximum
# 1, 0.9, 0.95. formula.dat is its ramp, minimum + (maximum - minimum) *
# (i / 255)^gamma of 65535, rounded.
case_profile_with_a_vcgt_formula() {
  perl -e '
    my @f = (0x00023333, 0, 0x00010000, 0x0001CCCD, 0, 0x0000E666, 0x0000B333, 0, 0x0000F333);
    my $tag = pack "a4 N N N9", "vcgt", 0, 1, @f;
    my $header = pack "N N N a4 a4 a4 x12 a4", 144 + length $tag, 0, 0x02100000, "mntr", "RGB ", "XYZ ", "acsp";
    print $header, "\0" x (128 - length $header), pack("N a4 N N", 1, "vcgt", 144, length $tag), $tag;
    open my $ramp, ">:raw", "formula.dat" or die;
    for my $p (0 .. 2) {
      my ($g, $low, $high) = map { $_ / 65536 } @f[3 * $p .. 3 * $p + 2];
      print $ramp pack "v*", map { int(($low + ($high - $low) * ($_ / 255) ** $g) * 65535 + 0.5) } 0 .. 255;
    }' >formula.icc
  kelvara /SET formula.icc
  { head_lines /SET formula.icc
    printf 'Read vcgt formula: gamma 2.20 1.80 0.70, minimum 0.00 0.00 0.00, maximum 1.00 0.90 0.95 \r\n'
    printf '%s' "$loaded"; } >expected
  expect_loaded_listing 0 formula.dat
  save_screen_ramp screen.dat
  expect_8_bit_steps_of formula.dat screen.dat
}

case_check_of_a_cal_file_agrees_after_its_set() {
  cp "$fixtures/power1024.cal" .
  kelvara /SET power1024.cal
  kelvara /CHECK power1024.cal
  { head_lines /CHECK power1024.cal; cal_file_line 1024; printf '%s' "$agrees"; } >expected
  expect_run 0
}

case_profile_without_a_vcgt_tag_is_refused() {
  cp "$fixtures/base.icc" .
  save_screen_ramp before.dat
  kelvara /SET base.icc
  { head_lines /SET base.icc
    calibration_refused_line 'ICC profile without a vcgt tag: it holds no calibration curves'; } >expected
  expect_run 1
  save_screen_ramp after.dat
  expect_same_bytes before.dat after.dat
}

# The holder shares everything: Kelvara's own share mode keeps it out.
case_a_held_profile_is_not_read() {
  cp "$fixtures/power256.icc" .
  coproc holder { wine "$scratch/bin/HoldFile.exe" power256.icc all; }
  local ready=
  read -r ready <&"${holder[0]}"
  [[ $ready == held* ]] || fail "HoldFile did not hold the file"
  kelvara /SET power256.icc
  not_opened_lines /SET power256.icc 32 >expected
  cause_line power256.icc "$held_cause" >expected-errors
  expect_run 1 expected-errors
  exec {holder[1]}>&-
  wait "$holder_PID" || fail "HoldFile ended with status $?"
}

cases=(
  profile_with_a_vcgt_table_of_256_entries
  profile_with_a_vcgt_table_of_1024_entries
  cal_file_of_256_rows
  cal_file_of_1024_rows
  profile_with_a_vcgt_formula
  check_of_a_cal_file_agrees_after_its_set
  profile_without_a_vcgt_tag_is_refused
  a_held_profile_is_not_read
)
run_cases "${cases[@]}"
