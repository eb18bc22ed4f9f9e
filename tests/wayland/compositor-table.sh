#!/usr/bin/env bash
# kelvara-test-compositor against kelvara-test-gamma-holder: the tables the
# witness records, their reset, unplug and replug, a second claim, a failing
# output, an output without gamma, a compositor without the manager and one
# with older versions and repeated names.
# Usage: compositor-table.sh COMPOSITOR HOLDER CASE...
#
# The holder's table, entry i of n in plane p (0 red, 1 green, 2 blue), is
# (i * 65535 / (n - 1)) >> p; the values below are worked out by hand from it.
set -uo pipefail
compositor=$1 holder=$2
shift 2
scratch=$(mktemp -d)
compositor_pid=
holder_pids=()
cleanup() {
  local pid
  for pid in "${holder_pids[@]}" $compositor_pid; do
    kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

failed=0
fail() {
  echo "  $*"
  failed=1
}

# wait_until COMMAND...: true once the command is, false after 5 s.
wait_until() {
  local _
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# start_compositor OUTPUT_OPTION...: starts it on this case's socket, witness
# folder (./witness) and FIFO (./control); waits for its "ready".
start_compositor() {
  mkdir -p runtime witness
  chmod 0700 runtime
  export XDG_RUNTIME_DIR=$PWD/runtime WAYLAND_DISPLAY=kelvara-test
  "$compositor" --socket kelvara-test --witness "$PWD/witness" --control "$PWD/control" "$@" \
    >compositor.out 2>compositor.err &
  compositor_pid=$!
  wait_until grep -qx ready compositor.out || fail "no ready: $(cat compositor.out compositor.err)"
}

# stop_compositor: SIGTERM must end it with status 0 and a quiet stderr.
stop_compositor() {
  local status=0
  kill "$compositor_pid"
  wait "$compositor_pid" || status=$?
  compositor_pid=
  [[ $status -eq 0 ]] || fail "the compositor ended with $status"
  [[ ! -s compositor.err ]] || fail "compositor stderr: $(head -c 300 compositor.err)"
}

send() {
  echo "$*" >control
}

# hold LABEL OUTPUT: a holder on OUTPUT, its words in LABEL.out; waits for the first.
declare -A pid_of
hold() {
  "$holder" "$2" >"$1.out" 2>"$1.err" &
  pid_of[$1]=$!
  holder_pids+=($!)
  wait_until test -s "$1.out" || fail "holder $1 said nothing"
}

said() {
  paste -sd ' ' "$1.out"
}

said_is() {
  [[ $(said "$1") == "$2" ]]
}

# expect_said LABEL WORDS: what the holder said so far, waiting for its last word.
expect_said() {
  wait_until said_is "$1" "$2" || fail "holder $1 said '$(said "$1")', expected '$2'"
}

# An ended child stays a zombie until it is waited for.
ended() {
  [[ $(ps -o stat= -p "$1") != [^Z]* ]]
}

# expect_ended LABEL STATUS: the holder ended, or is stopped now, with STATUS.
expect_ended() {
  local status=0
  wait_until ended "${pid_of[$1]}" || kill "${pid_of[$1]}"
  wait "${pid_of[$1]}" 2>/dev/null || status=$?
  [[ $status -eq $2 ]] || fail "holder $1 ended with $status, expected $2"
}

# stop_holder LABEL: SIGTERM ends a holder that holds with status 0.
stop_holder() {
  kill "${pid_of[$1]}"
  expect_ended "$1" 0
}

lines_at_least() {
  [[ -f witness/events.log && $(wc -l <witness/events.log) -ge $1 ]]
}

# expect_events LINE...: events.log, once it has as many lines, holds these.
expect_events() {
  local expected
  expected=$(printf '%s\n' "$@")
  wait_until lines_at_least $#
  [[ $(cat witness/events.log 2>/dev/null) == "$expected" ]] ||
    fail "events.log: $(paste -sd '|' witness/events.log), expected $(paste -sd '|' <<<"$expected")"
}

# expect_table FILE BYTES INDEX:VALUE...: the witness file has this length and these u16 entries.
expect_table() {
  local file=witness/$1 pair index value actual
  [[ -f $file ]] || { fail "$file is missing"; return; }
  [[ $(stat -c %s "$file") -eq $2 ]] || fail "$file has $(stat -c %s "$file") bytes, expected $2"
  shift 2
  for pair in "$@"; do
    index=${pair%:*} value=${pair#*:}
    actual=$(od -An -tu2 -v -j $((index * 2)) -N 2 "$file" | tr -d ' ')
    [[ $actual == "$value" ]] || fail "$file entry $index is $actual, expected $value"
  done
}

expect_no_table() {
  [[ ! -e witness/$1 ]] || fail "witness/$1 is there"
}

expect_listing() {
  local actual
  actual=$("$holder" --list)
  [[ $actual == "$(printf '%s\n' "$@")" ]] || fail "listing: $(paste -sd '|' <<<"$actual")"
}

two_outputs=(--output DP-1:1920x1080+0+0:256 --output HDMI-A-1:1280x1024+1920+0:1024)
# Red, green, blue entries 0, 1, 128 and 255 of 256.
dp1_table=(1536 0:0 1:257 128:32896 255:65535 256:0 257:128 384:16448 511:32767 512:0 513:64 640:8224 767:16383)
# Red, green, blue entries 0, 1, 512 and 1023 of 1024.
hdmi_table=(6144 0:0 1:64 512:32799 1023:65535 1024:0 1025:32 1536:16399 2047:32767 2048:0 2049:16 2560:8199
  3071:16383)

case_outputs_listed_with_names_and_places() {
  start_compositor "${two_outputs[@]}"
  expect_listing 'wl_output 4 DP-1 xdg-output DP-1 1920x1080+0+0' \
    'wl_output 4 HDMI-A-1 xdg-output HDMI-A-1 1280x1024+1920+0'
  expect_events 'DP-1 added' 'HDMI-A-1 added'
  stop_compositor
}

# Offered as before wl_output had names: wl_output 3 tells none, xdg-output
# 2 does; a name shown for another output is what both tell.
case_older_versions_and_shown_names() {
  start_compositor "${two_outputs[@]}" --old-versions --shown-name HDMI-A-1=DP-1
  expect_listing 'wl_output 3  xdg-output DP-1 1920x1080+0+0' 'wl_output 3  xdg-output DP-1 1280x1024+1920+0'
  stop_compositor
  start_compositor "${two_outputs[@]}" --shown-name HDMI-A-1=DP-1
  expect_listing 'wl_output 4 DP-1 xdg-output DP-1 1920x1080+0+0' 'wl_output 4 DP-1 xdg-output DP-1 1280x1024+1920+0'
  stop_compositor
}

case_tables_of_two_outputs() {
  start_compositor "${two_outputs[@]}"
  hold a DP-1
  hold b HDMI-A-1
  expect_said a held
  expect_said b held
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'DP-1 set 256' 'HDMI-A-1 set 1024'
  expect_table DP-1.gamma "${dp1_table[@]}"
  expect_table HDMI-A-1.gamma "${hdmi_table[@]}"
  stop_holder a
  stop_holder b
  stop_compositor
}

# The end of a holder, stopped or killed, gives the output its own table
# back; the other output keeps its table.
case_reset_when_the_holder_ends() {
  start_compositor "${two_outputs[@]}"
  hold a DP-1
  hold b HDMI-A-1
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'DP-1 set 256' 'HDMI-A-1 set 1024'
  stop_holder a
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'DP-1 set 256' 'HDMI-A-1 set 1024' 'DP-1 reset'
  expect_no_table DP-1.gamma
  expect_table HDMI-A-1.gamma "${hdmi_table[@]}"
  kill -KILL "${pid_of[b]}"
  expect_ended b 137
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'DP-1 set 256' 'HDMI-A-1 set 1024' 'DP-1 reset' 'HDMI-A-1 reset'
  expect_no_table HDMI-A-1.gamma
  stop_compositor
}

# An unplugged output takes its global and its table along; replugged, it
# is where it was and can be held again.
case_unplug_and_replug() {
  start_compositor "${two_outputs[@]}"
  hold b HDMI-A-1
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'HDMI-A-1 set 1024'
  send remove HDMI-A-1
  expect_said b 'held gone'
  expect_ended b 1
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'HDMI-A-1 set 1024' 'HDMI-A-1 removed'
  expect_no_table HDMI-A-1.gamma
  expect_listing 'wl_output 4 DP-1 xdg-output DP-1 1920x1080+0+0'
  hold c HDMI-A-1
  expect_said c missing
  expect_ended c 1
  send add HDMI-A-1
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'HDMI-A-1 set 1024' 'HDMI-A-1 removed' 'HDMI-A-1 added'
  expect_listing 'wl_output 4 DP-1 xdg-output DP-1 1920x1080+0+0' \
    'wl_output 4 HDMI-A-1 xdg-output HDMI-A-1 1280x1024+1920+0'
  hold d HDMI-A-1
  expect_said d held
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'HDMI-A-1 set 1024' 'HDMI-A-1 removed' 'HDMI-A-1 added' \
    'HDMI-A-1 set 1024'
  expect_table HDMI-A-1.gamma "${hdmi_table[@]}"
  stop_holder d
  stop_compositor
}

# wlroots 0.15 answers a claim on a held output by sending `failed` to the
# holder, whose table goes, and leaves the new claim unanswered; the ended
# claim resets the output once more. Then the output is free.
case_second_claim_takes_the_table_from_the_holder() {
  start_compositor "${two_outputs[@]}"
  hold a DP-1
  expect_said a held
  hold b DP-1
  expect_said b unanswered
  expect_ended b 1
  expect_said a 'held failed'
  expect_ended a 1
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'DP-1 set 256' 'DP-1 reset' 'DP-1 reset'
  expect_no_table DP-1.gamma
  hold c DP-1
  expect_said c held
  expect_table DP-1.gamma "${dp1_table[@]}"
  stop_holder c
  stop_compositor
}

# A failing output refuses the table (and the reset wlroots commits after
# `failed`); healed, it takes it. Failing while held, it keeps the table
# when the holder ends, as hardware whose commits fail would.
case_failing_output() {
  start_compositor "${two_outputs[@]}"
  send fail DP-1
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'DP-1 failing'
  hold a DP-1
  expect_said a failed
  expect_ended a 1
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'DP-1 failing' 'DP-1 refused' 'DP-1 refused'
  expect_no_table DP-1.gamma
  send heal DP-1
  hold b DP-1
  expect_said b held
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'DP-1 failing' 'DP-1 refused' 'DP-1 refused' 'DP-1 healed' \
    'DP-1 set 256'
  send fail DP-1
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'DP-1 failing' 'DP-1 refused' 'DP-1 refused' 'DP-1 healed' \
    'DP-1 set 256' 'DP-1 failing'
  stop_holder b
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'DP-1 failing' 'DP-1 refused' 'DP-1 refused' 'DP-1 healed' \
    'DP-1 set 256' 'DP-1 failing' 'DP-1 refused'
  expect_table DP-1.gamma "${dp1_table[@]}"
  stop_compositor
}

# wlroots commits a reset even to the output without gamma it refused.
case_output_without_gamma() {
  start_compositor "${two_outputs[@]}" --output VIRT-1:800x600+0+1080:0
  hold a VIRT-1
  expect_said a failed
  expect_ended a 1
  expect_events 'DP-1 added' 'HDMI-A-1 added' 'VIRT-1 added' 'VIRT-1 reset'
  expect_no_table VIRT-1.gamma
  stop_compositor
}

case_without_gamma_manager() {
  start_compositor "${two_outputs[@]}" --no-gamma-manager
  hold a DP-1
  expect_said a unsupported
  expect_ended a 1
  expect_listing 'wl_output 4 DP-1 xdg-output DP-1 1920x1080+0+0' \
    'wl_output 4 HDMI-A-1 xdg-output HDMI-A-1 1280x1024+1920+0'
  stop_compositor
}

# gammastep as the client: at 4000 K its red is at full strength, i * 256 for
# 256 entries, and green and blue are below red; the reset comes when it is
# stopped. HOME keeps a user's configuration out.
case_table_of_gammastep() {
  start_compositor --output DP-1:1920x1080+0+0:256
  HOME=$PWD gammastep -m wayland -O 4000 >gammastep.out 2>&1 &
  pid_of[gammastep]=$!
  holder_pids+=($!)
  expect_events 'DP-1 added' 'DP-1 set 256'
  expect_table DP-1.gamma 1536 0:0 1:256 128:32768 255:65280
  local green blue
  green=$(od -An -tu2 -j $((511 * 2)) -N 2 witness/DP-1.gamma | tr -d ' ')
  blue=$(od -An -tu2 -j $((767 * 2)) -N 2 witness/DP-1.gamma | tr -d ' ')
  ((blue < green && green < 65280)) || fail "green and blue at 255: $green $blue, red 65280"
  # Its one-shot mode leaves SIGTERM to the default action.
  kill "${pid_of[gammastep]}"
  expect_ended gammastep 143
  expect_events 'DP-1 added' 'DP-1 set 256' 'DP-1 reset'
  expect_no_table DP-1.gamma
  stop_compositor
}

# Output options it refuses, ending with status 2 before it listens.
refused_options=(
  'DP-1'
  ':1920x1080+0+0:256'
  'DP-1:0x1080+0+0:256'
  'DP-1:1920x1080+0+0'
  'DP-1:1920x1080+0:256'
  'DP-1:1920x1080+0+0:256x'
  'DP-1:1920x1080+0+0:-1'
)
case_refused_command_lines() {
  local settings status
  mkdir -m 0700 runtime
  for settings in "${refused_options[@]}"; do
    status=0
    XDG_RUNTIME_DIR=$PWD/runtime "$compositor" --socket kelvara-test --output "$settings" >out 2>err || status=$?
    [[ $status -eq 2 && ! -s out && -s err ]] || fail "--output '$settings': status $status, stdout '$(cat out)'"
  done
  status=0
  XDG_RUNTIME_DIR=$PWD/runtime "$compositor" --socket kelvara-test "${two_outputs[@]}" --output DP-1:8x8+0+0:8 \
    >out 2>err || status=$?
  [[ $status -eq 2 ]] || fail "a repeated output name: status $status"
  for settings in NOPE=DP-2 DP-1= DP-1; do
    status=0
    XDG_RUNTIME_DIR=$PWD/runtime "$compositor" --socket kelvara-test "${two_outputs[@]}" --shown-name "$settings" \
      >out 2>err || status=$?
    [[ $status -eq 2 && ! -s out && -s err ]] || fail "--shown-name '$settings': status $status"
  done
}

# Each case in a folder of its own; in this shell, so that the cleanup finds
# what a failed case left running.
failures=0
for name in "$@"; do
  mkdir -p "$scratch/$name"
  cd "$scratch/$name" || exit 1
  failed=0
  "case_$name"
  if [[ $failed -eq 0 ]]; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    failures=$((failures + 1))
  fi
done
cd / && [[ $failures -eq 0 ]]
