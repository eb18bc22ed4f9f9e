# Shared by the install and package tests: a scratch folder that goes with
# the test, and the checks' failures. Source it, then end with: exit "$failed".
# shellcheck shell=bash
set -uo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "  $*"
  failed=1
}
