#!/usr/bin/env bash
# Kelvara.exe's monitors under Wine on a private headless X server with two
# outputs side by side, which Wine shows as two display devices: the list,
# the choice by number and by name, and the monitors that are not there.
# Wine sets one screen-wide ramp whatever the DC, so a ramp set through one
# monitor reads back through the whole screen. Usage: monitors-table.sh WINDOWS_BUILD_FOLDER
set -uo pipefail

# DUMMY1 beside DUMMY0, before Wine first looks at the screen. The current
# screen resources, which Wine reads, show DUMMY1 disconnected (and Wine then
# leaves it out) until a query that probes the outputs: the last xrandr.
arrange_screen() {
  xrandr --fb 2048x768 && xrandr --addmode DUMMY1 1024x768 &&
    xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0 && xrandr >/dev/null
}
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cp "$1/DisplayDevices.exe" "$scratch/bin/" || exit 1

# load_screen_ramp FILE: loads a dump file onto the whole screen.
load_screen_ramp() {
  wine "$scratch/bin/Kelvara.exe" /SET "$1" >/dev/null 2>&1 || fail "loading $1 onto the screen failed"
}


# Wine's GetDeviceCaps gives no DC CM_GAMMA_RAMP, but its devices give their
# ramps: no monitor is marked without gamma.
case_monitors_lists_the_two_display_devices() {
  kelvara /MONITORS
  printf '%s' "$banner" '1: \\.\DISPLAY1 1024x768+0+0 gamma 256 primary '"$crlf" \
    '2: \\.\DISPLAY2 1024x768+1024+0 gamma 256 '"$crlf" "$end" >expected
  expect_run 0
  expect_files
}

# Pairs of /MONITOR: values and the device each picks: a number, the name as
# listed, the name without its \\.\ in other letter case.
chosen=(
  2 '\\.\DISPLAY2'
  '\\.\DISPLAY2' '\\.\DISPLAY2'
  display2 '\\.\DISPLAY2'
  1 '\\.\DISPLAY1'
)

# Each save starts from a ramp of its own on the screen; the option stands after the file.
case_write_saves_through_the_chosen_monitor() {
  local i which name
  for ((i = 0; i < ${#chosen[@]}; i += 2)); do
    which=${chosen[i]} name=${chosen[i + 1]}
    power_curves ramp.dat "1.$((i + 1))" 0.8 2.0
    load_screen_ramp ramp.dat
    kelvara /WRITE out.dat "/MONITOR:$which"
    saved_lines out.dat ramp.dat "$name" >expected
    expect_run 0
    expect_same_bytes ramp.dat out.dat
  done
}

# The option stands before the file, its word in small letters.
case_set_loads_through_the_chosen_monitor() {
  local i which name
  for ((i = 0; i < ${#chosen[@]}; i += 2)); do
    which=${chosen[i]} name=${chosen[i + 1]}
    power_curves ramp.dat 0.7 "1.$((i + 2))" 1.9
    kelvara /SET "/monitor:$which" ramp.dat
    loaded_lines /SET ramp.dat ramp.dat "$name" >expected
    expect_run 0
    save_screen_ramp screen.dat
    expect_same_bytes ramp.dat screen.dat
  done
}

# Without the option a run on two monitors prints what it printed on one.
case_without_the_option_the_whole_screen_is_used() {
  power_curves ramp.dat 1.5 1.1 0.6
  kelvara /SET ramp.dat
  loaded_lines /SET ramp.dat ramp.dat >expected
  expect_run 0
  kelvara /WRITE out.dat
  saved_lines out.dat ramp.dat >expected
  expect_run 0
  expect_same_bytes ramp.dat out.dat
}

# expect_refused WORD FILE LINE ARGUMENT...: Kelvara.exe WORD ARGUMENT... FILE
# ends with status 1 after LINE; a line about a monitor follows the file line,
# one about the option stands in its place.
expect_refused() {
  local word=$1 file=$2 line=$3
  shift 3
  kelvara "$word" "$@" "$file"
  {
    opening_lines "$word"
    [[ $line == Monitor* ]] && printf '%s' "Used file: $file $crlf"
    printf '%s' "$line$crlf"
  } >expected
  expect_run 1
}

# Wine lists no detached device and always lists the primary first, so the
# layer sees devices of DisplayDevices.exe's own: DISPLAY2 the primary, listed
# second; DISPLAY3 detached, with a mode all the same. The detached one is
# no monitor and no name that /MONITOR: may choose; the primary's DC is the
# whole screen's fallback.
case_a_primary_listed_second_and_a_detached_device() {
  status=0
  wine "$scratch/bin/DisplayDevices.exe" >actual 2>stderr || status=$?
  printf '%s\r\n' 'monitor \\.\DISPLAY1 1280x1024+-1280+0 gamma 256' \
    'monitor \\.\DISPLAY2 1920x1080+0+0 gamma 256 primary' \
    '\\.\DISPLAY1 attached' '\\.\DISPLAY2 attached' '\\.\DISPLAY3 not attached' '\\.\DISPLAY4 not attached' \
    'primary \\.\DISPLAY2' >expected
  expect_run 0
}

# A save leaves the file it names as it was, a load leaves the screen's ramp.
case_a_monitor_that_is_not_there_touches_nothing() {
  power_curves held.dat 1.3 0.9 1.4
  cp held.dat ../held-before.dat
  power_curves ../screen-before.dat 0.8 1.2 1.6
  load_screen_ramp ../screen-before.dat
  power_curves ../ramp.dat 1.8 0.6 1.0
  local see='is not there: see /MONITORS for the monitors that show a picture!'
  local refusals=(
    "Monitor '3' $see" /MONITOR:3
    "Monitor 'DISPLAY9' $see" /MONITOR:DISPLAY9
    'Option /MONITOR: needs a value after the colon!' /MONITOR:
    'Option /MONITOR: is given twice!' '/MONITOR:1 /MONITOR:2'
  )
  local i
  for ((i = 0; i < ${#refusals[@]}; i += 2)); do
    # shellcheck disable=SC2086  # the options are words of their own
    expect_refused /WRITE held.dat "${refusals[i]}" ${refusals[i + 1]}
    # shellcheck disable=SC2086
    expect_refused /SET ../ramp.dat "${refusals[i]}" ${refusals[i + 1]}
  done
  expect_files held.dat
  expect_same_bytes ../held-before.dat held.dat
  save_screen_ramp ../screen-after.dat
  expect_same_bytes ../screen-before.dat ../screen-after.dat
}

run_cases \
  monitors_lists_the_two_display_devices \
  write_saves_through_the_chosen_monitor \
  set_loads_through_the_chosen_monitor \
  without_the_option_the_whole_screen_is_used \
  a_primary_listed_second_and_a_detached_device \
  a_monitor_that_is_not_there_touches_nothing
