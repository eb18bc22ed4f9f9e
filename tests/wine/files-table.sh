#!/usr/bin/env bash
# Kelvara.exe's dump file safety under Wine on a private headless X server: a
# save that replaces the dump in one step, a full drive, holders, names that
# are no regular files, links, zero planes and the read-back tolerance.
# Usage: files-table.sh WINDOWS_BUILD_FOLDER
set -uo pipefail
# As root the table runs in a mount namespace of its own, so that its tmpfs
# drive ends with it however it ends.
if [[ $(id -u) -eq 0 && -z ${KELVARA_OWN_MOUNTS:-} ]] && unshare -m true 2>/dev/null; then
  KELVARA_OWN_MOUNTS=1 exec unshare -m --propagation private "$0" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

case_write_replaces_a_longer_file_and_leaves_nothing_beside_it() {
  head -c 4000 /dev/zero | tr '\0' x >ramp.dat
  kelvara /WRITE ramp.dat
  save_screen_ramp ../screen.dat
  saved_lines ramp.dat ../screen.dat >expected
  expect_run 0
  expect_same_bytes ../screen.dat ramp.dat
  expect_files ramp.dat
}

# The holder shares reading, writing and deletion: Kelvara's own share mode is
# what must keep it out, for the save and for the load.
# A file that another program holds open keeps the save and the load out
# alike, with error 32, also when the holder shares everything (HoldFile's
# "all"), and stays as it was.
held_file_blocks_save_and_load() {
  power_curves held.dat 1.1 0.9 1.6
  cp held.dat ../held-before.dat
  coproc holder { wine "$scratch/bin/HoldFile.exe" held.dat "$@"; }
  local ready=
  read -r ready <&"${holder[0]}"
  [[ $ready == held* ]] || fail "HoldFile did not hold the file"
  kelvara /WRITE held.dat
  not_created_lines held.dat 32 >expected
  cause_line held.dat "$held_cause" >expected-errors
  expect_run 1 expected-errors
  kelvara /SET held.dat
  not_opened_lines /SET held.dat 32 >expected
  cause_line held.dat "$held_cause" >expected-errors
  expect_run 1 expected-errors
  exec {holder[1]}>&-
  wait "$holder_PID" || fail "HoldFile ended with status $?"
  expect_same_bytes ../held-before.dat held.dat
  expect_files held.dat
}
case_a_file_held_open_elsewhere_fails_with_error_32() { held_file_blocks_save_and_load; }
case_a_holder_that_shares_everything_still_blocks_save_and_load() { held_file_blocks_save_and_load all; }

# NUL takes every write and says it did: nothing would be saved.
case_write_and_set_of_nul_are_refused() {
  kelvara /WRITE NUL
  not_regular_lines /WRITE NUL >expected
  expect_run 1
  kelvara /SET NUL
  not_regular_lines /SET NUL >expected
  expect_run 1
  expect_files
}

case_write_and_set_of_a_folder_are_refused() {
  mkdir folder
  kelvara /WRITE folder
  not_regular_lines /WRITE folder >expected
  expect_run 1
  kelvara /SET folder
  not_regular_lines /SET folder >expected
  expect_run 1
  expect_files folder
  [[ -z $(ls -A folder) ]] || fail "the folder holds $(ls -A folder)"
}

# A tmpfs of 256 KiB as drive K:, filled to the last byte. Mounting needs root.
case_a_full_drive_keeps_the_old_dump_and_makes_no_new_one() {
  local drive=$scratch/drive
  mkdir -p "$drive"
  if [[ $(id -u) -ne 0 ]] || ! mount -t tmpfs -o size=256k,mode=0755 kelvara-test "$drive" 2>/dev/null; then
    echo "  not run: cannot mount a tmpfs here (it needs root)"
    return
  fi
  ln -sfn "$drive" "$WINEPREFIX/dosdevices/k:"
  power_curves "$drive/ramp.dat" 1.3 0.6 2.0
  cp "$drive/ramp.dat" ../before.dat
  head -c 1M /dev/zero >"$drive/filler" 2>/dev/null
  save_screen_ramp ../screen.dat
  kelvara /WRITE 'K:\ramp.dat'
  write_error_lines 'K:\ramp.dat' ../screen.dat >expected
  cause_line 'K:\ramp.dat' "$full_cause" >expected-errors
  expect_run 1 expected-errors
  expect_same_bytes ../before.dat "$drive/ramp.dat"
  kelvara /WRITE 'K:\new.dat'
  write_error_lines 'K:\new.dat' ../screen.dat >expected
  cause_line 'K:\new.dat' "$full_cause" >expected-errors
  expect_run 1 expected-errors
  local listed
  listed=$(ls -A "$drive" | paste -sd ' ')
  [[ $listed == 'filler ramp.dat' ]] || fail "the drive holds '$listed', expected 'filler ramp.dat'"
  rm "$WINEPREFIX/dosdevices/k:"
  umount -l "$drive"
}

# Wine's links are the Unix ones: the link stays, its target is replaced.
case_write_through_a_link_replaces_its_target() {
  mkdir sub
  power_curves sub/target.dat 1.1 0.9 1.6
  ln -s sub/target.dat link.dat
  kelvara /WRITE link.dat
  save_screen_ramp ../screen.dat
  saved_lines link.dat ../screen.dat >expected
  expect_run 0
  [[ $(readlink link.dat) == sub/target.dat ]] || fail "link.dat is no longer the link to sub/target.dat"
  expect_same_bytes ../screen.dat sub/target.dat
  expect_files link.dat sub
  [[ $(ls -A sub) == target.dat ]] || fail "sub holds $(ls -A sub | paste -sd ' ')"
}

# attributes FILE: the letters that Wine's attrib shows for the file.
attributes() {
  wine attrib "$1" | tr -d '\r' | sed 's/ *[A-Z]:\\.*//' | tr -d ' '
}

# Wine ignores the template of CreateFileW: the old dump's attributes are set
# on the new one after the move, archive with them. Wine running as root
# opens a read-only file for writing (Windows refuses that, error 5), so a
# read-only dump is replaced here and must stay read-only.
case_write_keeps_the_read_only_hidden_and_system_attributes() {
  # Pairs of the attributes given to the old dump and those the new one shows,
  # in the order of attrib's columns.
  local kept=(R AR H AH S AS HS ASH) i j given file
  save_screen_ramp ../screen.dat
  for ((i = 0; i < ${#kept[@]}; i += 2)); do
    given=${kept[i]} file=${kept[i]}.dat
    power_curves "$file" 1.1 0.9 1.6
    # Wine's attrib takes one attribute a call.
    for ((j = 0; j < ${#given}; ++j)); do
      wine attrib "+${given:j:1}" "$file" || fail "attrib +${given:j:1} failed"
    done
    kelvara /WRITE "$file"
    saved_lines "$file" ../screen.dat >expected
    expect_run 0
    expect_same_bytes ../screen.dat "$file"
    [[ $(attributes "$file") == "${kept[i + 1]}" ]] ||
      fail "$file shows the attributes '$(attributes "$file")', expected '${kept[i + 1]}'"
  done
  expect_files H.dat HS.dat R.dat S.dat
}

case_set_of_a_zero_plane_is_refused() {
  save_screen_ramp before.dat
  perl -e 'print pack "v*", map { $_ >= 256 && $_ < 512 ? 0 : 257 * ($_ % 256) } 0 .. 767' >green-zero.dat
  kelvara /SET green-zero.dat
  { head_lines /SET green-zero.dat; zero_plane_line green; } >expected
  expect_run 1
  save_screen_ramp after.dat
  expect_same_bytes before.dat after.dat
}

# Wine keeps 8 bits of each entry: v becomes (v >> 8) * 257, up to 255 off.
# Entry 0 stays 0, as Wine refuses a ramp that does not start at black.
case_set_applies_a_ramp_that_is_not_in_8_bit_steps() {
  perl -e 'print pack "v*", map { my $e = $_; map { my $c = int(255 * ($_ / 255) ** $e + 0.5);
      $_ == 0 ? 0 : 256 * $c + ($c < 128 ? 255 : 0) } 0 .. 255 } @ARGV' 0.8 1.4 2.2 >fine.dat
  perl -e 'local $/; print pack "v*", map { ($_ >> 8) * 257 } unpack "v*", <STDIN>' <fine.dat >kept.dat
  kelvara /SET fine.dat
  loaded_lines /SET fine.dat fine.dat >expected
  expect_run 0
  save_screen_ramp screen.dat
  expect_same_bytes kept.dat screen.dat
}

# Windows' own names that are no file's: a device name, and a name with a
# character that names cannot hold. Each failure says why.
case_a_device_name_and_a_name_windows_refuses_say_why() {
  kelvara /SET CON
  not_opened_lines /SET CON 6 >expected
  cause_line CON "the name is a device's (such as CON, NUL, COM1 or LPT1), not a file's" >expected-errors
  expect_run 1 expected-errors
  kelvara /WRITE 'x<y.dat'
  not_created_lines 'x<y.dat' 123 >expected
  cause_line 'x<y.dat' "the file system takes no such name: it is too long, or holds a character that names \
cannot hold" >expected-errors
  expect_run 1 expected-errors
  expect_files
}

cases=(
  write_replaces_a_longer_file_and_leaves_nothing_beside_it
  a_file_held_open_elsewhere_fails_with_error_32
  a_holder_that_shares_everything_still_blocks_save_and_load
  write_and_set_of_nul_are_refused
  write_and_set_of_a_folder_are_refused
  a_full_drive_keeps_the_old_dump_and_makes_no_new_one
  write_through_a_link_replaces_its_target
  write_keeps_the_read_only_hidden_and_system_attributes
  set_of_a_zero_plane_is_refused
  set_applies_a_ramp_that_is_not_in_8_bit_steps
  a_device_name_and_a_name_windows_refuses_say_why
)
run_cases "${cases[@]}"
