#!/usr/bin/env bash
# Runs the given command against a private KWin on its virtual backend
# (Debian's kwin-wayland, KWin 5.27), which is stopped afterwards whatever
# the command gave; the command finds its socket through XDG_RUNTIME_DIR and
# WAYLAND_DISPLAY. KWin runs as an unprivileged user (KELVARA_KWIN_USER,
# nobody when unset) when this runs as root. Its one output is Virtual-0,
# 1024x768 at 0,0. Usage: on-kwin.sh COMMAND...
set -euo pipefail
kwin=$(command -v kwin_wayland || true)
if [[ -z $kwin ]]; then
  echo "kelvara: skipped: kwin_wayland is not installed (Debian: kwin-wayland)" >&2
  exit 77
fi
folder=$(mktemp -d)
kwin_pid=
stop_kwin() {
  if [[ -n $kwin_pid ]]; then
    kill "$kwin_pid" 2>/dev/null || true
    wait "$kwin_pid" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap stop_kwin EXIT

as_user=()
if [[ $(id -u) -eq 0 ]]; then
  user=${KELVARA_KWIN_USER:-nobody}
  as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups)
  chmod 0711 "$folder"
fi
runtime=$folder/runtime
mkdir -m 0700 "$runtime"
[[ ${#as_user[@]} -eq 0 ]] || chown "$user:" "$runtime"
# Debian gives kwin_wayland the file capability cap_sys_resource, for its
# real-time scheduling; where the bounding set lacks it (containers) the
# kernel refuses to run the file at all. A copy has no file capabilities,
# and is the same program.
cp "$kwin" "$folder/kwin_wayland"
chmod 0755 "$folder/kwin_wayland"
env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
  "${as_user[@]}" "$folder/kwin_wayland" --virtual --no-lockscreen --socket kelvara-kwin </dev/null \
  >"$folder/kwin.log" 2>&1 &
kwin_pid=$!
for _ in $(seq 200); do
  [[ -S $runtime/kelvara-kwin ]] && break
  kill -0 "$kwin_pid" 2>/dev/null || break
  sleep 0.05
done
if [[ ! -S $runtime/kelvara-kwin ]] &&
  grep -q 'error while loading shared libraries: .*Permission denied' "$folder/kwin.log"; then
  echo "kelvara: skipped: KWin cannot load its libraries as ${user:-$(id -un)} here:" >&2
  cat "$folder/kwin.log" >&2
  exit 77
fi
if [[ ! -S $runtime/kelvara-kwin ]]; then
  echo "kelvara: KWin did not start; its log:" >&2
  tail -n 30 "$folder/kwin.log" >&2
  exit 1
fi
export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=kelvara-kwin
"$@"
