#!/usr/bin/env bash
# Runs the given command against a private headless sway (wlroots 0.15), which
# is stopped afterwards whatever the command gave; the command finds its
# socket in WAYLAND_DISPLAY, as an absolute path, so that it reaches it as
# any user. sway refuses to run as root: as root it runs as the user in
# KELVARA_SWAY_USER (nobody when unset). Its headless output, HEADLESS-1, has
# no gamma table. Usage: on-sway.sh COMMAND...
set -euo pipefail
folder=$(mktemp -d)
sway_pid=
stop_sway() {
  if [[ -n $sway_pid ]]; then
    kill "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap stop_sway EXIT

as_user=()
if [[ $(id -u) -eq 0 ]]; then
  user=${KELVARA_SWAY_USER:-nobody}
  as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups)
  # The user passes through the folder to its own runtime folder.
  chmod 0711 "$folder"
fi
# sway keeps its socket in XDG_RUNTIME_DIR, which must be private to its user.
runtime=$folder/runtime
mkdir -m 0700 "$runtime"
[[ ${#as_user[@]} -eq 0 ]] || chown "$user:" "$runtime"
# Once sway runs its config's exec lines it has its outputs; the line leaves
# the socket's name behind. No Xwayland: it would try the X displays of the
# servers that run beside.
cat >"$folder/config" <<EOF
xwayland disable
exec sh -c 'echo "\$WAYLAND_DISPLAY" >$runtime/socket.new && mv $runtime/socket.new $runtime/socket'
EOF
chmod 0644 "$folder/config"
env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_RENDERER=pixman "${as_user[@]}" sway --config "$folder/config" </dev/null >"$folder/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 200); do
  [[ -s $runtime/socket ]] && break
  kill -0 "$sway_pid" 2>/dev/null || break
  sleep 0.05
done
if [[ ! -s $runtime/socket ]] &&
  grep -q 'error while loading shared libraries: .*Permission denied' "$folder/sway.log"; then
  # Some sandboxes keep the libraries from users other than root: sway
  # cannot run here at all, which says nothing of Kelvara.
  echo "kelvara: skipped: sway cannot load its libraries as ${user:-$(id -un)} here:" >&2
  cat "$folder/sway.log" >&2
  exit 77
fi
if [[ ! -s $runtime/socket ]]; then
  echo "kelvara: sway did not start; its log:" >&2
  tail -n 30 "$folder/sway.log" >&2
  exit 1
fi
WAYLAND_DISPLAY=$runtime/$(cat "$runtime/socket")
export WAYLAND_DISPLAY
"$@"
