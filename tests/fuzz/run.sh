#!/usr/bin/env bash
# Builds the fuzz targets of the decoders and of the bus replies' reader with clang and runs each
# for a bounded time (FUZZ_SECONDS, default 30), starting from the calibration
# fixtures. A crash, a sanitizer report or an answer that is not one line
# fails the run; the input that did it is kept in build/fuzz, and should then
# become a regular test.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/fuzz
fixtures=$root/tests/fixtures/calibration
seconds=${FUZZ_SECONDS:-30}

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

# fuzz TARGET MAX_LEN SEED...: a fresh corpus from the seeds, then the fuzzer
# on it, with inputs of at most MAX_LEN bytes.
fuzz() {
  local target=$1 max_len=$2 corpus=$build/corpus-$1 log=$build/$1.log
  shift 2
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp "$@" "$corpus/"
  if ! "$build/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -artifact_prefix="$build/$target-" \
      "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "kelvara: $target failed; its log is $log, the input it failed on is beside it" >&2
    return 1
  fi
  echo "$target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log"), no failure"
}

# A formula-type tag (gamma 2.2, 1.8, 1; minimum 0, 0.1, 0.05; maximum 1, 0.9,
# 0.95), as no fixture holds one.
{
  printf 'vcgt\0\0\0\0\0\0\0\1'
  printf '\0\2\63\63\0\0\0\0\0\1\0\0\0\1\314\315\0\0\31\232\0\0\346\146\0\1\0\0\0\0\14\315\0\0\363\63'
} >"$build/formula.vcgt"
fuzz fuzz_vcgt_tag 8192 "$fixtures"/*.vcgt "$build/formula.vcgt"
# A cut of the longer .cal still makes a header and rows, and keeps runs fast.
fuzz fuzz_cal_file 4096 "$fixtures"/*.cal
# A base block with extensions is 128 bytes a block, at most 256 blocks.
fuzz fuzz_edid 32768 "$root"/tests/fixtures/edid/*.edid
# Replies as GLib's D-Bus code writes them, both byte orders.
/usr/bin/python3 "$here/bus_replies.py" "$build/bus-replies"
fuzz fuzz_bus_reply 4096 "$build/bus-replies"/*
