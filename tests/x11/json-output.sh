#!/usr/bin/env bash
# /JSON on a real X server: what the tool prints parses as one JSON document
# and says what the server has. Run by on-dummy-xorg.sh, with the tool as $1.
set -euo pipefail
kelvara=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"

"$kelvara" /MONITORS /JSON >monitors.json
"$kelvara" /WRITE saved.dat >/dev/null
"$kelvara" /CHECK saved.dat /JSON >agrees.json
# One entry of the file 1000 off: the screen no longer agrees with it.
perl -e 'open my $f, "+<", "saved.dat" or die; seek $f, 20, 0; read $f, my $v, 2;
  $v = pack "v", (unpack("v", $v) + 1000) % 65536; seek $f, 20, 0; print $f $v' 
status=0
"$kelvara" /CHECK saved.dat /JSON >differs.json || status=$?
[[ $status -eq 2 ]] || { echo "a /CHECK that differs ended with $status, not 2"; exit 1; }
"$kelvara" /CHECK missing.dat /JSON >missing.json 2>/dev/null && { echo "a /CHECK of a missing file ended with 0"; exit 1; }

python3 - <<'PY'
import json

def load(name):
    with open(name, "rb") as f:
        text = f.read().decode("utf-8")
    assert text.endswith("\n") and text.count("\n") == 1, (name, text)
    return json.loads(text)

monitors = load("monitors.json")["monitors"]
# The dummy driver shows DUMMY0 alone, 1024x768 at the origin.
assert [m["name"] for m in monitors] == ["DUMMY0"], monitors
first = monitors[0]
assert (first["number"], first["x"], first["y"], first["width"], first["height"]) == (1, 0, 0, 1024, 768), first
assert first["gammaSize"] == 256 and first["marks"] == [], first

agrees = load("agrees.json")
assert agrees == {"file": "saved.dat", "monitor": None, "agrees": True, "tolerance": 257}, agrees

differs = load("differs.json")
assert differs["agrees"] is False, differs
# Byte 20 is red entry 10: the screen has its untouched 10 * 256.
expected = {"plane": "red", "entry": 10, "device": 2560, "file": 3560, "apart": 1000}
assert differs["firstDifference"] == expected and differs["largestDifference"] == expected, differs

missing = load("missing.json")
assert set(missing) == {"file", "monitor", "error"} and missing["file"] == "missing.dat", missing
PY
