#!/usr/bin/env bash
# The built man page renders with neither man's nor groff's warnings.
# Usage: man-page-test.sh MAN_PAGE
set -uo pipefail
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)
warnings+=$(groff -ww -z -man "$1" 2>&1)
[[ -z $warnings ]] || { echo "$warnings"; exit 1; }
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$1" 2>/dev/null)
[[ $rendered == *SYNOPSIS*"EXIT STATUS"*FILES*EXAMPLES* ]] || { echo "the page lacks its sections"; exit 1; }
