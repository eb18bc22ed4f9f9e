#!/usr/bin/env bash
# Kelvara.exe end to end under Wine on a private headless X server. Every case
# runs in a fresh folder and compares the whole output byte for byte, line
# ends included. Usage: wine-table.sh WINDOWS_BUILD_FOLDER
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cp "$1/RefusalFacts.exe" "$1/ModeProfile.exe" "$1/DisplayAssociation.exe" "$scratch/bin/" || exit 1

case_no_arguments_prints_usage() {
  kelvara
  printf '%s' "$banner" "$usage" >expected
  expect_run 0
}

case_list_lists_a_zero_ramp_and_touches_no_file() {
  kelvara /LIST
  head -c 1536 /dev/zero >../zeros.dat
  { head_lines /LIST ClorsRamp.dat; listing ../zeros.dat; printf '%s' "$end"; } >expected
  unknown_word_line /LIST >expected-errors
  expect_run 0 expected-errors
  expect_files
}

case_help_words_print_the_usage_and_every_command() {
  local word
  printf '%s' "$banner" "$usage" "$help_lines" >expected
  for word in '/?' /help -h --HELP; do
    kelvara "$word"
    expect_run 0
  done
  expect_files
}

case_version_words_print_the_version() {
  local word
  for word in /VERSION --version; do
    kelvara "$word"
    [[ $(cat actual) =~ ^"${banner}Kelvara "[0-9]+\.[0-9]+\.[0-9]+( \(git [0-9a-f]{7,}(-dirty)?\))?$'\r'$ ]] ||
      fail "$word printed: $(cat -A actual)"
    [[ $status -eq 0 && ! -s stderr ]] || fail "$word: status $status, stderr $(cat stderr)"
  done
  expect_files
}

# A fresh server's ramp is the identity.
case_write_saves_the_screen_ramp_to_the_default_file() {
  kelvara /write
  perl -e 'print pack "v*", map { 257 * ($_ % 256) } 0 .. 767' >../identity.dat
  saved_lines ClorsRamp.dat ../identity.dat >expected
  expect_run 0
  expect_same_bytes ../identity.dat ClorsRamp.dat
}

case_set_loads_a_file_that_write_saves_back() {
  power_curves ramp.dat 0.8 1.4 2.2
  kelvara /SET ramp.dat
  loaded_lines /SET ramp.dat ramp.dat >expected
  expect_run 0
  kelvara /WRITE copy.dat
  saved_lines copy.dat ramp.dat >expected
  expect_run 0
  expect_same_bytes ramp.dat copy.dat
}

case_set_of_a_ramp_the_display_refuses_fails() {
  save_screen_ramp before.dat
  perl -e 'print pack "v*", map { 257 * (255 - $_ % 256) } 0 .. 767' >inverted.dat
  kelvara /SET inverted.dat
  set_refused_lines inverted.dat inverted.dat >expected
  expect_stderr "$refused_outside_range"
  expect_run 1
  save_screen_ramp after.dat
  expect_same_bytes before.dat after.dat
}

case_set_of_a_missing_file_fails_with_error_2() {
  kelvara /SET missing.dat
  not_opened_lines /SET missing.dat 2 >expected
  cause_line missing.dat "$no_file_cause" >expected-errors
  expect_run 1 expected-errors
  expect_files
}

case_write_into_a_missing_folder_fails_with_error_3() {
  kelvara /WRITE 'no-folder\ramp.dat'
  not_created_lines 'no-folder\ramp.dat' 3 >expected
  cause_line 'no-folder\ramp.dat' "the folder 'no-folder' does not exist" >expected-errors
  expect_run 1 expected-errors
  expect_files
}

# Another process holds the file open, sharing nothing: neither save nor load
# may open it, and the save must not have emptied it.
case_set_of_a_1000_byte_file_is_refused() {
  save_screen_ramp before.dat
  power_curves ramp.dat 1.3 0.6 2.0
  head -c 1000 ramp.dat >short.dat
  kelvara /SET short.dat
  { head_lines /SET short.dat; printf '%s' "$not_a_dump"; } >expected
  not_a_dump_cause_line short.dat 1000 >expected-errors
  expect_run 1 expected-errors
  save_screen_ramp after.dat
  expect_same_bytes before.dat after.dat
}

# The output shows the name in code page 1252; the file bears it in UTF-16,
# which Wine stores as UTF-8.
case_write_to_a_name_of_the_ansi_code_page() {
  kelvara /WRITE 'Größe.dat'
  save_screen_ramp screen.dat
  saved_lines $'Gr\xf6\xdfe.dat' screen.dat >expected
  expect_run 0
  expect_files 'Größe.dat' screen.dat
  expect_same_bytes screen.dat 'Größe.dat'
}

# 1252 has no U+0101; its best fit would be 'a', the name of another file.
case_a_name_outside_the_ansi_code_page_is_refused() {
  power_curves Kurve-a.dat 1.0 1.0 1.0
  cp Kurve-a.dat ../Kurve-a-before.dat
  kelvara /WRITE 'Kurve-ā.dat'
  { opening_lines /WRITE; printf '%s' "Dump file name cannot be written in the code page of this system!$crlf"; } \
    >expected
  expect_run 1
  expect_files Kurve-a.dat
  expect_same_bytes ../Kurve-a-before.dat Kurve-a.dat
}

# The gamma calls' fallback: on a whole screen whose DC refuses them, the
# primary display device's DC sets the ramp that the whole-screen DC then reads.
case_primary_display_device_sets_the_screen_ramp() {
  power_curves ramp.dat 1.2 0.7 1.8
  wine "$scratch/bin/PrimaryDeviceGamma.exe" ramp.dat >read-back.dat || fail "PrimaryDeviceGamma ended with status $?"
  expect_same_bytes ramp.dat read-back.dat
  save_screen_ramp screen.dat
  expect_same_bytes ramp.dat screen.dat
}

# What the Win32 layer establishes about a refusal, and the marks of the
# monitors, from answers of its own: the Advanced Color mode from Windows 11
# 24H2's newer type where it answers, from the old type before. Wine's own:
# no Advanced Color, no CM_GAMMA_RAMP but ramps that it reads, no
# GdiIcmGammaRange. The monitors' DCs are Wine's, made even for
# \\.\DISPLAY2, which this one-output server does not have.
case_refusal_facts_follow_the_answers_of_windows() {
  wine "$scratch/bin/RefusalFacts.exe" >actual 2>stderr
  status=$?
  printf '%s\r\n' \
    "plain: advanced color off, no gamma ramp 0, default range 1" \
    "range lifted: advanced color off, no gamma ramp 0, default range 0" \
    "range 255: advanced color off, no gamma ramp 0, default range 1" \
    "no gamma caps: advanced color off, no gamma ramp 1, default range 0" \
    "no gamma caps, a ramp read: advanced color off, no gamma ramp 0, default range 0" \
    "hdr on this device: advanced color hdr, no gamma ramp 0, default range 0" \
    "hdr on the other device: advanced color off, no gamma ramp 0, default range 0" \
    "device not known: advanced color off, no gamma ramp 0, default range 0" \
    "24H2 sdr: advanced color off, no gamma ramp 0, default range 0" \
    "24H2 wcg: advanced color wcg, no gamma ramp 0, default range 0" \
    "24H2 hdr: advanced color hdr, no gamma ramp 0, default range 0" \
    "24H2 sdr over the old type's word: advanced color off, no gamma ramp 0, default range 0" \
    "24H2 wcg on the other device: advanced color off, no gamma ramp 0, default range 0" \
    "older sdr: advanced color off, no gamma ramp 0, default range 0" \
    "older wcg: advanced color wcg, no gamma ramp 0, default range 0" \
    "older hdr: advanced color hdr, no gamma ramp 0, default range 0" \
    "hdr without gamma caps: advanced color hdr, no gamma ramp 1, default range 0" \
    'monitors \\.\DISPLAY1: advanced color off, no-gamma 0' \
    'monitors \\.\DISPLAY2: advanced color off, no-gamma 0' \
    'monitors, hdr on the second \\.\DISPLAY1: advanced color off, no-gamma 0' \
    'monitors, hdr on the second \\.\DISPLAY2: advanced color hdr, no-gamma 0' \
    'monitors, wcg on the second \\.\DISPLAY1: advanced color off, no-gamma 0' \
    'monitors, wcg on the second \\.\DISPLAY2: advanced color wcg, no-gamma 0' \
    'monitors without gamma caps \\.\DISPLAY1: advanced color hdr, no-gamma 1' \
    'monitors without gamma caps \\.\DISPLAY2: advanced color off, no-gamma 1' \
    'monitors without gamma caps that read a ramp \\.\DISPLAY1: advanced color off, no-gamma 0' \
    'monitors without gamma caps that read a ramp \\.\DISPLAY2: advanced color off, no-gamma 0' \
    "wine: advanced color off, no gamma ramp 0, default range 1" >expected
  expect_run 0
}

# The profile of the display's colour mode: asked of the standard list in SDR
# with or without colour management, of the Advanced Color list in HDR,
# keyed by the target's adapter and the source, in the user's scope; Wine 8
# exports neither call, and its answer is left to the older calls.
case_profile_of_the_colour_mode_follows_the_answers_of_windows() {
  wine "$scratch/bin/ModeProfile.exe" >actual 2>stderr
  status=$?
  printf '%s\r\n' \
    "sdr: asked scope 1 adapter 22:3333 source 0 type 0 subtype 7; named sdr.icm" \
    "wcg: asked scope 1 adapter 22:3333 source 0 type 0 subtype 7; named wcg.icm" \
    "hdr: asked scope 1 adapter 22:3333 source 0 type 0 subtype 8; named hdr.icm" \
    "older hdr: asked scope 1 adapter 22:3333 source 0 type 0 subtype 8; named hdr.icm" \
    "older wcg: asked scope 1 adapter 22:3333 source 0 type 0 subtype 7; named wcg.icm" \
    "second display: asked scope 1 adapter 44:5555 source 1 type 0 subtype 8; named second.icm" \
    "system scope: asked scope 0 adapter 22:3333 source 0 type 0 subtype 7; named system.icm" \
    "scope not told: asked scope 0 adapter 22:3333 source 0 type 0 subtype 7; named system.icm" \
    "sdr without a profile: asked scope 1 adapter 22:3333 source 0 type 0 subtype 7; left to the older calls" \
    "wcg without a profile: asked scope 1 adapter 22:3333 source 0 type 0 subtype 7; none" \
    "hdr with an empty name: asked scope 1 adapter 22:3333 source 0 type 0 subtype 8; none" \
    "no ColorProfileGetDisplayDefault: asked nothing; left to the older calls" \
    "no ColorProfileGetDisplayUserScope: asked nothing; left to the older calls" \
    "device without a path: asked nothing; left to the older calls" \
    "wine: asked nothing; left to the older calls" >expected
  expect_run 0
}

# A profile associated in the list of the display's colour mode: for the
# current user, as the default, in the Advanced Color list in HDR and the
# standard one in SDR with colour management, keyed by the target's adapter
# and the source as the profile line asks; where the calls are missing (Wine
# 8 and Windows before build 20348) the reason names the call. The SDR white
# level in thousandths of 80 cd/m2, of the device's own target.
case_association_of_the_colour_mode_follows_the_answers_of_windows() {
  wine "$scratch/bin/DisplayAssociation.exe" >actual 2>stderr
  status=$?
  local keys='scope 1 profile Kelvara-DISPLAY1.icc adapter 22:3333 source 0'
  local second='scope 1 profile Kelvara-DISPLAY1.icc adapter 44:5555 source 1'
  local missing_add='mscms has no ColorProfileAddDisplayAssociation, by which a display in Advanced Color is given its profile: Windows before Windows 10 build 20348 and Wine lack it'
  local missing_remove='mscms has no ColorProfileRemoveDisplayAssociation, by which a display in Advanced Color is given its profile: Windows before Windows 10 build 20348 and Wine lack it'
  printf '%s\r\n' \
    "wcg: wcg; asked add $keys default 1 advanced 0; done" \
    "hdr: hdr; asked add $keys default 1 advanced 1; done" \
    "older wcg: wcg; asked add $keys default 1 advanced 0; done" \
    "older hdr: hdr; asked add $keys default 1 advanced 1; done" \
    "sdr: off; asked add $keys default 1 advanced 0; done" \
    "second display: hdr; asked add $second default 1 advanced 1; done" \
    "remove wcg: wcg; asked remove $keys advanced 0; done" \
    "remove hdr: hdr; asked remove $second advanced 1; done" \
    "no calls: hdr; asked nothing; $missing_add" \
    "no calls to remove: hdr; asked nothing; $missing_remove" \
    "refused: hdr; asked add $keys default 1 advanced 1; ColorProfileAddDisplayAssociation failed for \\\\.\\DISPLAY1 (HRESULT 0x80070490)" \
    "refused removal: wcg; asked remove $keys advanced 0; ColorProfileRemoveDisplayAssociation failed for \\\\.\\DISPLAY1 (HRESULT 0x80070490)" \
    'device without a path: off; asked nothing; \\.\DISPLAY3: Windows gives no active display path of this display device' \
    "white 1000: 80" \
    "white 2500: 200" \
    "white 1500 on the second display: 240" \
    "white 0: none" \
    "white refused: none" \
    "white device without a path: none" \
    "wine: off; asked nothing; $missing_add" \
    "wine removal: off; asked nothing; $missing_remove" \
    "white wine: none" >expected
  expect_run 0
}

# A standard output closed at the start is one that cannot be written: the
# save is made all the same, and the status says the output was not.
# Windows hands out no closed descriptor's number again, so nothing need
# hold it.
case_closed_output_counts_as_unwritten() {
  save_screen_ramp screen.dat
  status=0
  wine "$scratch/bin/Kelvara.exe" /WRITE saved.dat >&- 2>stderr || status=$?
  [[ $status -eq 1 ]] || fail "exit status $status, expected 1"
  error_line "the output could not be written in full" >expected-errors
  cmp -s expected-errors stderr || fail "stderr (cat -A): $(head -c 300 stderr | cat -A)"
  expect_same_bytes screen.dat saved.dat
}

# In this order: the first write still finds the fresh server's ramp.
cases=(
  no_arguments_prints_usage
  list_lists_a_zero_ramp_and_touches_no_file
  help_words_print_the_usage_and_every_command
  version_words_print_the_version
  write_saves_the_screen_ramp_to_the_default_file
  set_loads_a_file_that_write_saves_back
  set_of_a_ramp_the_display_refuses_fails
  set_of_a_missing_file_fails_with_error_2
  write_into_a_missing_folder_fails_with_error_3
  set_of_a_1000_byte_file_is_refused
  write_to_a_name_of_the_ansi_code_page
  a_name_outside_the_ansi_code_page_is_refused
  primary_display_device_sets_the_screen_ramp
  refusal_facts_follow_the_answers_of_windows
  profile_of_the_colour_mode_follows_the_answers_of_windows
  association_of_the_colour_mode_follows_the_answers_of_windows
  closed_output_counts_as_unwritten
)
run_cases "${cases[@]}"
