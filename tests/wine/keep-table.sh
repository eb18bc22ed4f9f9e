#!/usr/bin/env bash
# /CHECK, /RESET and /KEEP of Kelvara.exe under Wine on a private headless X
# server. Usage: keep-table.sh WINDOWS_BUILD_FOLDER
#
# Measured with Wine 8.0: GetDeviceGammaRamp asks the X server afresh each
# time, so a running /KEEP sees what xgamma (XF86VidMode, the ramp Wine uses)
# did to the ramp. Wine turns SIGINT into CTRL_C_EVENT for the console control
# handler, so SIGINT stands for Ctrl+C here; but a process whose handlers do
# not take it also ends with status 0 then, so WaitForStop.exe shows that
# ours does. SIGTERM ends a Wine process at once, without any console event
# (status 143, as a signal's end); taskkill without /F sends WM_CLOSE to the
# process's top-level windows, of which /KEEP has one, the window of its
# display events; GenerateConsoleCtrlEvent fails without a console (error 12).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cp "$1/WaitForStop.exe" "$1/DisplayEvents.exe" "$1/ChangeMode.exe" "$1/CalibrationManagement.exe" "$scratch/bin/" ||
  exit 1

stamp='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}'

# linear_ramp FILE: the dump of the linear ramp, entry i is i*257.
linear_ramp() {
  perl -e 'print pack "v*", map { 257 * ($_ % 256) } 0 .. 767' >"$1"
}

# entry FILE N: entry N of the dump (0 to 767: red, then green, then blue).
entry() {
  od -An -v --endian=little -tu2 -j $(($2 * 2)) -N 2 "$1" | tr -d ' '
}

# start_keep ARGUMENT...: Kelvara.exe in the background, its output into
# ./keep.out; sets keep_pid.
start_keep() {
  wine "$scratch/bin/Kelvara.exe" "$@" >keep.out 2>keep.err &
  keep_pid=$!
}

# wait_for_output TEXT [FILE]: true once FILE (./keep.out) holds TEXT, false after 20 s.
wait_for_output() {
  local _
  for _ in $(seq 200); do
    grep -qF -- "$1" "${2:-keep.out}" && return 0
    sleep 0.1
  done
  return 1
}

# interrupt PID: Ctrl+C for the program, its exit status into $status; it
# must end within 20 s.
interrupt() {
  local _
  kill -INT "$1" 2>/dev/null
  for _ in $(seq 200); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    fail "process $1 did not end on SIGINT"
    kill -KILL "$1"
  fi
  status=0
  wait "$1" || status=$?
}

# stamped_lines: the time-stamped lines of ./keep.out, without their line ends.
stamped_lines() {
  grep -aE "^$stamp " keep.out | tr -d '\r'
}

case_check_agrees_with_the_ramp_that_set_loaded() {
  power_curves ramp.dat 0.8 1.4 2.2
  kelvara /SET ramp.dat
  kelvara /CHECK ramp.dat
  { head_lines /CHECK ramp.dat; printf '%s' "$agrees"; } >expected
  expect_run 0
}

# other.dat is ramp.dat with green entry 100 ten 8-bit steps higher.
case_check_names_the_channel_and_entry_that_differ() {
  power_curves ramp.dat 0.8 1.4 2.2
  kelvara /SET ramp.dat
  local value
  value=$(entry ramp.dat 356)
  perl -e 'local $/; my $d = <STDIN>; substr($d, 712, 2) = pack "v", unpack("v", substr($d, 712, 2)) + 2570;
           print $d' <ramp.dat >other.dat
  kelvara /CHECK other.dat
  { head_lines /CHECK other.dat
    printf 'Gamma Ramp of device differs from file: green entry 100 is %d on device, %d in file (2570 apart) \r\n' \
      "$value" $((value + 2570)); } >expected
  expect_run 2
  save_screen_ramp after.dat
  expect_same_bytes ramp.dat after.dat
}

case_check_of_a_missing_file_fails_with_error_2() {
  kelvara /CHECK missing.dat
  not_opened_lines /CHECK missing.dat 2 >expected
  cause_line missing.dat "$no_file_cause" >expected-errors
  expect_run 1 expected-errors
}

case_reset_loads_the_linear_ramp() {
  power_curves ramp.dat 1.3 0.6 2.0
  kelvara /SET ramp.dat
  linear_ramp ../linear.dat
  kelvara /RESET
  loaded_lines /RESET '(none: linear ramp)' ../linear.dat >expected
  expect_run 0
  save_screen_ramp after.dat
  expect_same_bytes ../linear.dat after.dat
  expect_files after.dat ramp.dat
}

# The ramp holds: nothing is printed. xgamma changes it: one line, then
# quiet again. Ctrl+C ends the run with status 0 and the file's ramp stays.
case_keep_restores_a_ramp_that_xgamma_changed_and_ends_on_ctrl_c() {
  power_curves ramp.dat 0.8 1.4 2.2
  start_keep /KEEP /EVERY:0.2 ramp.dat
  wait_for_output "$end" || fail "the first load did not end"
  sleep 1
  [[ -z $(stamped_lines) ]] || fail "printed while the ramp held: $(stamped_lines)"
  xgamma -gamma 0.7 2>/dev/null || fail "xgamma failed"
  wait_for_output "Gamma Ramp restored" || fail "no restore within 20 s"
  sleep 1
  interrupt "$keep_pid"
  loaded_lines /KEEP ramp.dat ramp.dat >expected
  grep -avE "^$stamp " keep.out >actual
  expect_run 0
  [[ $(stamped_lines | wc -l) -eq 1 ]] || fail "expected one time-stamped line, got: $(stamped_lines)"
  stamped_lines | grep -qxE "$stamp Gamma Ramp restored " || fail "not the restored line: $(stamped_lines)"
  [[ ! -s keep.err ]] || fail "stderr: $(head -c 300 keep.err)"
  save_screen_ramp after.dat
  expect_same_bytes ramp.dat after.dat
}

# wait_for_end PID: the program's exit status into $status; it must end within 5 s.
wait_for_end() {
  local _
  for _ in $(seq 50); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    fail "process $1 still runs 5 s later"
    kill -KILL "$1"
  fi
  status=0
  wait "$1" || status=$?
}

# taskkill without /F asks the windows of the process to close: the window of
# the display events takes that as a stop request, as Ctrl+C is one.
case_keep_ends_on_taskkill_without_f_with_status_0_and_the_ramp_stays() {
  power_curves ramp.dat 0.8 1.4 2.2
  start_keep /KEEP /EVERY:0.2 ramp.dat
  wait_for_output "$end" || fail "the first load did not end"
  wine taskkill /IM Kelvara.exe >taskkill.out 2>&1 || fail "taskkill ended with status $?: $(cat taskkill.out)"
  wait_for_end "$keep_pid"
  loaded_lines /KEEP ramp.dat ramp.dat >expected
  cp keep.out actual
  expect_run 0
  [[ ! -s keep.err ]] || fail "stderr: $(head -c 300 keep.err)"
  save_screen_ramp after.dat
  expect_same_bytes ramp.dat after.dat
}

# Wine ends the process on SIGTERM itself, before any code of Kelvara's can
# hear it: the status is that of a signal's end. What the screen holds then
# is Wine's to decide: with the machine busy it was seen to lose the ramp, so
# only the status is asked here.
case_keep_ends_on_sigterm_with_status_143() {
  power_curves ramp.dat 1.3 0.6 2.0
  start_keep /KEEP /EVERY:0.2 ramp.dat
  wait_for_output "$end" || fail "the first load did not end"
  kill -TERM "$keep_pid"
  wait_for_end "$keep_pid"
  [[ $status -eq 143 ]] || fail "exit status $status, expected 143"
}

case_ctrl_c_reaches_the_handler_and_ends_the_wait() {
  wine "$scratch/bin/WaitForStop.exe" 60000 >wait.out 2>&1 &
  local pid=$!
  wait_for_output ready wait.out || fail "WaitForStop did not get ready"
  interrupt "$pid"
  [[ $(tr -d '\r' <wait.out) == $'ready\nstop' ]] || fail "WaitForStop printed: $(cat -A wait.out)"
  [[ $status -eq 0 ]] || fail "WaitForStop ended with status $status"
}

case_a_wait_without_ctrl_c_ends_with_no_stop() {
  wine "$scratch/bin/WaitForStop.exe" 300 >wait.out 2>&1 || fail "WaitForStop ended with status $?"
  [[ $(tr -d '\r' <wait.out) == $'ready\nno stop' ]] || fail "WaitForStop printed: $(cat -A wait.out)"
}

# The window of the display's events and the wait on its messages: Wine
# sends WM_DISPLAYCHANGE but no resume and no unlock, so the helper posts
# each kind itself.
case_display_events_end_the_wait_and_tell_a_session_or_power_event() {
  wine "$scratch/bin/DisplayEvents.exe" >actual 2>stderr
  status=$?
  printf '%s\r\n' "descriptor 0" "display change: event" "resume automatic: event session" \
    "resume suspend: event session" "suspend: event" "session unlock: event session" "session lock: event" \
    "close: event stop" "session ending: event stop" "session going on: event" "nothing: no event" >expected
  expect_run 0
}

# At an hour's interval only an event brings a check: xgamma alone sends
# none, a mode set by another program (ChangeDisplaySettingsExW) brings
# WM_DISPLAYCHANGE to Kelvara's window. One restore, one line: the check
# after the settling time finds the ramp in place.
case_keep_restores_after_another_programs_mode_change_at_an_hours_interval() {
  power_curves ramp.dat 0.8 1.4 2.2
  start_keep /KEEP /EVERY:3600 ramp.dat
  wait_for_output "$end" || fail "the first load did not end"
  sleep 1
  xgamma -gamma 0.7 2>/dev/null || fail "xgamma failed"
  sleep 1
  [[ -z $(stamped_lines) ]] || fail "a check came without an event: $(stamped_lines)"
  wine "$scratch/bin/ChangeMode.exe" 800 600 || fail "ChangeMode 800 600 ended with status $?"
  local _ restored=no
  for _ in $(seq 20); do
    stamped_lines | grep -qxE "$stamp Gamma Ramp restored " && { restored=yes; break; }
    sleep 0.1
  done
  [[ $restored == yes ]] || fail "no restore within 2 s of the mode change"
  wine "$scratch/bin/ChangeMode.exe" 1024 768 || fail "ChangeMode 1024 768 ended with status $?"
  sleep 2
  interrupt "$keep_pid"
  [[ $status -eq 0 ]] || fail "exit status $status"
  [[ $(stamped_lines | wc -l) -eq 1 ]] || fail "expected one time-stamped line, got: $(stamped_lines)"
  [[ ! -s keep.err ]] || fail "stderr: $(head -c 300 keep.err)"
  save_screen_ramp after.dat
  expect_same_bytes ramp.dat after.dat
}

# Windows' calibration management as the layer finds it, from calls of its
# own; under Wine off, without the call: Wine 8's WcsGetCalibrationManagementState
# is a stub that ends the process ("unimplemented function"). The /KEEP cases
# above show that Kelvara.exe lives through it and says nothing of it.
case_calibration_management_follows_the_answers_of_windows() {
  wine "$scratch/bin/CalibrationManagement.exe" >actual 2>stderr
  status=$?
  printf '%s\r\n' "no call: on 0" "call fails: on 0" "off: on 0" "on: on 1" "wine: on 0" >expected
  expect_run 0
}

case_keep_of_a_missing_file_ends_at_once_with_status_1() {
  kelvara /KEEP missing.dat
  not_opened_lines /KEEP missing.dat 2 >expected
  cause_line missing.dat "$no_file_cause" >expected-errors
  expect_run 1 expected-errors
}

cases=(
  check_agrees_with_the_ramp_that_set_loaded
  check_names_the_channel_and_entry_that_differ
  check_of_a_missing_file_fails_with_error_2
  reset_loads_the_linear_ramp
  keep_restores_a_ramp_that_xgamma_changed_and_ends_on_ctrl_c
  keep_of_a_missing_file_ends_at_once_with_status_1
  keep_ends_on_taskkill_without_f_with_status_0_and_the_ramp_stays
  keep_ends_on_sigterm_with_status_143
  ctrl_c_reaches_the_handler_and_ends_the_wait
  a_wait_without_ctrl_c_ends_with_no_stop
  display_events_end_the_wait_and_tell_a_session_or_power_event
  keep_restores_after_another_programs_mode_change_at_an_hours_interval
  calibration_management_follows_the_answers_of_windows
)
run_cases "${cases[@]}"
