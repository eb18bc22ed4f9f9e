#!/usr/bin/env bash
# Runs the given command on the X display of a private headless Wayland
# compositor: weston's headless backend with its Xwayland module, 1280x720.
# weston starts Xwayland when the first X client connects; it is stopped
# afterwards whatever the command gave.
set -euo pipefail
folder=$(mktemp -d)
chmod 0700 "$folder"
weston_pid=
stop_weston() {
  if [[ -n $weston_pid ]]; then
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap stop_weston EXIT

# weston keeps its Wayland socket in XDG_RUNTIME_DIR, which must be private.
XDG_RUNTIME_DIR=$folder weston --backend=headless-backend.so --width=1280 --height=720 --xwayland \
  --socket=kelvara-test --idle-time=0 --no-config --log="$folder/weston.log" </dev/null >"$folder/weston.out" 2>&1 &
weston_pid=$!
number=
for _ in $(seq 200); do
  [[ -f $folder/weston.log ]] &&
    number=$(sed -n 's/.*xserver listening on display :\([0-9][0-9]*\).*/\1/p' "$folder/weston.log" | head -n 1)
  [[ -n $number ]] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.05
done
if [[ -z $number ]]; then
  echo "kelvara: weston with Xwayland did not start; its log:" >&2
  cat "$folder/weston.log" "$folder/weston.out" >&2 2>/dev/null || true
  exit 1
fi
export DISPLAY=:$number
"$@"
