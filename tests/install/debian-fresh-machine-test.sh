#!/usr/bin/env bash
# The README's Debian route (debian-route.sh) on a fresh Debian bookworm with
# no compilers: fresh-machine (the project's shared tools, beside the clone)
# runs it in a new chroot, on a clone of the committed HEAD, not of the work
# tree. It needs root; without root or the tool the test is skipped.
# Usage: debian-fresh-machine-test.sh SOURCE_FOLDER VERSION
source_folder=$1 version=$2
tool=${KELVARA_FRESH_MACHINE:-$source_folder/../shared/tools/fresh-machine}
if [[ $(id -u) -ne 0 ]]; then
  echo "kelvara: skipped: a chroot needs root" >&2
  exit 77
fi
if [[ ! -x $tool ]]; then
  echo "kelvara: skipped: no fresh-machine tool at $tool" >&2
  exit 77
fi
echo "the route on commit $(git -C "$source_folder" rev-parse --short HEAD)"
PROJECT=$source_folder "$tool" "tests/install/debian-route.sh $version"
