# A private headless X server (Xorg with the dummy driver) on a free display.
# shellcheck shell=bash

KELVARA_XORG_CONFIG=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/xorg-dummy.conf

# start_dummy_xorg FOLDER: starts the server with its log in FOLDER, exports
# DISPLAY and sets XORG_PID. Xorg picks the free display number itself and
# writes it to the display file once it accepts clients.
start_dummy_xorg() {
  local folder=$1 number=
  : >"$folder/display"
  # A session of its own: a test that stops it (SIGSTOP) while the group it
  # would share becomes orphaned would otherwise have the kernel send it
  # SIGHUP, on which Xorg resets and loses every gamma table. setsid execs
  # Xorg in place here (a background child leads no group), keeping the pid.
  setsid Xorg -displayfd 3 -noreset -nolisten tcp -config "$KELVARA_XORG_CONFIG" -logfile "$folder/Xorg.log" \
    3>"$folder/display" </dev/null >"$folder/Xorg.out" 2>&1 &
  XORG_PID=$!
  for _ in $(seq 200); do
    number=$(tr -dc '0-9' <"$folder/display")
    [[ -n $number ]] && break
    kill -0 "$XORG_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [[ -z $number ]]; then
    echo "kelvara: the X server did not start; its log is $folder/Xorg.log" >&2
    stop_dummy_xorg
    return 1
  fi
  export DISPLAY=:$number
}

stop_dummy_xorg() {
  [[ -n ${XORG_PID:-} ]] || return 0
  kill "$XORG_PID" 2>/dev/null || true
  wait "$XORG_PID" 2>/dev/null || true
  XORG_PID=
}
