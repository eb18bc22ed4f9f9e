#!/usr/bin/env bash
# Our XML of KWin's output protocols against Debian's copy of the published
# one (plasma-wayland-protocols 1.10: the output device at version 2, the
# output management at 3), which our XML must begin with, message for
# message: wayland-scanner's tables of both, names, signatures and
# since-versions, compared up to the end of Debian's.
# Usage: protocol-prefix.sh WAYLAND-SCANNER OUR-XML-FOLDER
set -euo pipefail
scanner=$1
ours=$2
published=/usr/share/plasma-wayland-protocols
if [[ ! -d $published ]]; then
  echo "kelvara: skipped: Debian's plasma-wayland-protocols is not installed" >&2
  exit 77
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# The message lines of each interface, one file each: "NAME SIGNATURE".
messages() {
  awk '/^static const struct wl_message [a-z0-9_]+\[\] = \{$/ { table = $5; sub(/\[\]/, "", table); next }
       table != "" && /^\t\{ "/ { split($0, f, "\""); print f[2], f[4] > (dir "/" table) }
       /^\};$/ { table = "" }' dir="$1" "$2"
}
failed=0
for protocol in kde-output-device-v2 kde-output-management-v2; do
  mkdir -p "$folder/ours/$protocol" "$folder/published/$protocol"
  "$scanner" private-code "$ours/$protocol.xml" "$folder/ours.c"
  "$scanner" private-code "$published/$protocol.xml" "$folder/published.c"
  messages "$folder/ours/$protocol" "$folder/ours.c"
  messages "$folder/published/$protocol" "$folder/published.c"
  for table in "$folder/published/$protocol"/*; do
    name=$(basename "$table")
    count=$(wc -l <"$table")
    if ! head -n "$count" "$folder/ours/$protocol/$name" | diff -u "$table" - >&2; then
      echo "kelvara: our $name differs from Debian's published one (above)" >&2
      failed=1
    else
      echo "$name: $count messages as published"
    fi
  done
done
exit "$failed"
