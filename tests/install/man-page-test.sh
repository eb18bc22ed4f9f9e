#!/usr/bin/env bash
# The man page (as built, or compressed as installed) renders with neither
# man's nor groff's warnings, carries the version of the build, and has its
# sections. Usage: man-page-test.sh MAN_PAGE VERSION
set -uo pipefail
page=$1 version=$2
source=$(zcat -f "$page")
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
warnings+=$(groff -ww -z -man <<<"$source" 2>&1)
[[ -z $warnings ]] || { echo "$warnings"; exit 1; }
[[ $(head -n 1 <<<"$source") == ".TH KELVARA 1 "*" \"Kelvara $version\" \"User Commands\"" ]] ||
  { echo "the title line does not carry version $version: $(head -n 1 <<<"$source")"; exit 1; }
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
[[ $rendered == *SYNOPSIS*"EXIT STATUS"*ENVIRONMENT*FILES*EXAMPLES* ]] || { echo "the page lacks its sections"; exit 1; }
[[ $rendered == *"Kelvara $version"* ]] || { echo "the rendered page does not show version $version"; exit 1; }
