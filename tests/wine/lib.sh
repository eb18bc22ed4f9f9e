# Shared by the Wine tables: a private headless X server and Wine prefix for
# one table, the expected lines (tests/support/expected.sh with Wine's report),
# and the checks. Source it with the Windows
# build folder as $1, define case_NAME functions, then call run_cases NAME...
#
# Wine does GDI gamma through the server's XF86VidMode and keeps 8 bits per
# entry, and it refuses ramps that are no power curve; so the test ramps are
# power curves with values in 8-bit steps (multiples of 257). Wine has no ICM
# and no colour spaces, and its SelectCMM answers 1.
# shellcheck shell=bash
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/lib/xserver.sh"

# C.UTF-8: the arguments reach Wine as UTF-8, and Wine takes the locale
# en-US, whose ANSI code page is 1252. The overrides keep wineboot from
# offering to install Mono and Gecko.
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
cleanup() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  stop_dummy_xorg
  rm -rf "$scratch"
}
trap cleanup EXIT

# The exes run from a folder of their own: Kelvara.exe must need no DLL beside it.
mkdir "$scratch/bin"
cp "$1/Kelvara.exe" "$1/HoldFile.exe" "$1/PrimaryDeviceGamma.exe" "$scratch/bin/" || exit 1
start_dummy_xorg "$scratch" || exit 1
# A table that defines arrange_screen before it sources this file gets it run
# on the fresh server before Wine starts: Wine takes in a screen layout only
# with a fresh wineserver.
if declare -F arrange_screen >/dev/null; then
  arrange_screen || exit 1
fi

# One prefix for the whole table, as wineboot takes seconds. With the tables
# side by side, wineboot has failed now and then ("ShellExecuteEx failed:
# Internal error"): it is tried once more on a fresh prefix before the table
# gives up. The boot's server is waited for until it has ended by itself,
# its services stopped, so that no run meets the boot's processes halfway;
# then one server is kept for all the table's runs. Started while another
# server of the prefix still runs, `wineserver -p` only says so and ends
# (status 2): the boot's server would then end 2 s after any run and start
# anew, services and all, at the next.
make_prefix() {
  wineboot -i >"$scratch/wineboot.log" 2>&1 && wineserver -w
}
if ! make_prefix; then
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$WINEPREFIX"
  make_prefix || { cat "$scratch/wineboot.log"; exit 1; }
fi
wineserver -p || { echo "kelvara: the Wine server of the table's prefix did not start" >&2; exit 1; }

# prefix_server: the pid of the Wine server of the table's prefix, known by
# the WINEPREFIX it was started with.
prefix_server() {
  local pid
  for pid in $(pgrep -x 'wineserver(64)?'); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "$pid"
    fi
  done
}
table_server=$(prefix_server)

# Wine's SelectCMM answers 1, so its report opens with the CMM line; standard
# error is in text mode, its line ends "\r\n".
# shellcheck source=SCRIPTDIR/../support/expected.sh
source "$here/../support/expected.sh"
report="$cmm_used$report"
error_end=$crlf
# On standard error, after a refused load of a ramp far from the linear one:
# Wine has no GdiIcmGammaRange, and its devices give their ramps, so they are
# not taken for devices without one.
refused_outside_range="kelvara: the Gamma Ramp lies outside the range Windows accepts by default: set the DWORD \
value GdiIcmGammaRange to 256 under HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM \
(administrator rights), then sign out and in again; Kelvara never writes the registry"

# kelvara ARGUMENT...: runs Kelvara.exe here, its output into ./actual and its
# status into $status. Wine's own errors (its err channel, quiet elsewhere)
# are kept apart from the run's standard error, for a failed case to show.
wine_message='^[0-9a-f]{4}:(err|fixme|warn|trace):'
kelvara() {
  status=0
  last_run="Kelvara.exe $*"
  WINEDEBUG=-all,err+all wine "$scratch/bin/Kelvara.exe" "$@" >actual 2>"$scratch/stderr.raw" || status=$?
  grep -aE "$wine_message" "$scratch/stderr.raw" >"$scratch/wine-errors"
  grep -avE "$wine_message" "$scratch/stderr.raw" >stderr
}

# save_screen_ramp FILE: the screen's ramp as Kelvara.exe saves it.
# Its lines go to a file, not through a pipe: Wine's services, started by
# the run, would hold a pipe open for good.
save_screen_ramp() {
  wine "$scratch/bin/Kelvara.exe" /WRITE "$1" >"$scratch/save.out" 2>&1 ||
    fail "saving the screen's ramp to $1 ended with status $?: $(tr -d '\r' <"$scratch/save.out" | grep -v '^[ 0-9]' | head -c 400)"
}

# power_curves FILE RED GREEN BLUE: a dump file of power curves with these exponents.
power_curves() {
  perl -e 'print pack "v*", map { my $e = $_; map { 257 * int(255 * ($_ / 255) ** $e + 0.5) } 0 .. 255 } @ARGV' \
    "$2" "$3" "$4" >"$1"
}

# The checks print what differs and mark the case failed.
failed=0
fail() {
  echo "  $*"
  if [[ -n ${last_run:-} ]]; then
    echo "    the case's last run: $last_run; Wine's errors: $(head -c 600 "$scratch/wine-errors" | tr '\n' ' ')"
  fi
  failed=1
}

# expect_run STATUS [ERRORS]: ./actual must equal ./expected, the run must have
# ended with STATUS, and its standard error must hold what the file ERRORS
# holds (nothing without it).
expect_run() {
  if ! cmp -s expected actual; then
    fail "output differs (cat -A of expected, actual):"
    diff <(cat -A expected) <(cat -A actual) | head -20 | sed 's/^/    /'
  fi
  [[ $status -eq $1 ]] || fail "exit status $status, expected $1"
  cmp -s "${2:-/dev/null}" <(cat stderr 2>/dev/null) ||
    fail "stderr (cat -A): $(head -c 300 stderr | cat -A), expected: $(cat -A "${2:-/dev/null}")"
}

# expect_stderr TEXT: ./stderr must hold the line TEXT, which is then taken
# out, so that expect_run finds it empty. Standard error is in text mode: its
# line ends are "\r\n".
expect_stderr() {
  [[ $(cat stderr) == "$1"$'\r' ]] || fail "stderr: $(head -c 300 stderr | cat -A)"
  : >stderr
}

# vcgt_of PROFILE: its vcgt table as a dump would hold it, three planes of
# 16-bit little-endian entries, read by hand from the tag table.
vcgt_of() {
  perl -e '
    open my $f, "<:raw", $ARGV[0] or die; local $/; my $p = <$f>;
    my $count = unpack "N", substr($p, 128, 4);
    for my $i (0 .. $count - 1) {
      my ($sig, $at, $size) = unpack "a4 N N", substr($p, 132 + 12 * $i, 12);
      next unless $sig eq "vcgt";
      my ($type, $gamma, $channels, $entries, $bytes) = unpack "a4 x4 N n n n", substr($p, $at, 18);
      die "not a 3-channel 16-bit table\n" unless $type eq "vcgt" && $gamma == 0 && $channels == 3 && $bytes == 2;
      print pack "v*", unpack "n*", substr($p, $at + 18, 6 * $entries);
      exit;
    }
    die "no vcgt\n"' "$1"
}

# expect_8_bit_steps_of DISPWIN_DAT SCREEN_DAT: each entry of the screen is
# (w >> 8) * 257 for a w within 1 of dispwin's: Wine keeps 8 bits of each entry.
expect_8_bit_steps_of() {
  local problem
  problem=$(perl -e '
    sub ramp { open my $f, "<:raw", $_[0] or die; local $/; return unpack "v*", <$f> }
    my @d = ramp($ARGV[0]); my @s = ramp($ARGV[1]);
    @s == 768 or print("the screen ramp has ", scalar @s, " entries"), exit;
    for my $i (0 .. 767) {
      my ($low, $high) = (($d[$i] > 0 ? $d[$i] - 1 : 0) >> 8, ($d[$i] < 65535 ? $d[$i] + 1 : 65535) >> 8);
      next if $s[$i] % 257 == 0 && $s[$i] / 257 >= $low && $s[$i] / 257 <= $high;
      print "entry $i (", (qw(red green blue))[$i >> 8], " ", $i % 256, ") is $s[$i] on the screen, ",
        "dispwin loaded $d[$i]";
      exit;
    }' "$1" "$2")
  [[ -z $problem ]] || fail "$problem"
}

expect_same_bytes() {
  cmp -s "$1" "$2" || fail "$2 does not hold the bytes of $1"
}

# expect_files NAME...: the folder holds these files beside the run's own, in this order.
expect_files() {
  local listed
  listed=$(ls -A | grep -vxE 'actual|expected|expected-errors|stderr' | sort | paste -sd ' ')
  [[ $listed == "$*" ]] || fail "the folder holds '$listed', expected '$*'"
}

# run_cases NAME...: runs each case_NAME in a fresh folder of its own, in this
# order; the status is non-zero when any failed.
run_cases() {
  local failures=0 name
  for name in "$@"; do
    mkdir -p "$scratch/cases/$name/work"
    if (cd "$scratch/cases/$name/work" && failed=0 && last_run= && "case_$name"; exit "$failed"); then
      echo "ok   $name"
    else
      echo "FAIL $name"
      failures=$((failures + 1))
    fi
  done
  echo "$failures of $# cases failed"
  local server
  server=$(prefix_server)
  if [[ -z $table_server || $server != "$table_server" ]]; then
    echo "FAIL the table's Wine server was ${table_server:-none} at the start and is ${server:-none} at the end"
    failures=$((failures + 1))
  fi
  [[ $failures -eq 0 ]]
}
