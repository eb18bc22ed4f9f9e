# The comparison of the benchmarks: hyperfine runs the commands one after
# another, so a change in the machine's load would favour some: it runs a
# few rounds, each in another order, and each command's figure is the median
# of its rounds' medians; the first command is the baseline. Peak RSS: the
# median of a few runs under GNU time. It reports; a figure above its target
# is no failure.
# shellcheck shell=bash

# compare_commands FOLDER: times names[i] / commands[i] (arrays of the
# caller) and prints the table; warmup, runs, rounds, rss_runs, time_target
# (a ratio) or time_target_ms (a difference), and rss_target_kib come from
# the caller.
compare_commands() {
  local folder=$1
  # -N runs each command without a shell, so that the shell's start-up does not
  # dilute the ratios; stdout goes to /dev/null.
  count=${#names[@]}
  for round in $(seq "$rounds"); do
    hyperfine_arguments=()
    for offset in $(seq 0 $((count - 1))); do
      i=$(((offset + round - 1) % count))
      hyperfine_arguments+=(-n "${names[$i]}" "${commands[$i]}")
    done
    hyperfine -N --warmup "$warmup" --runs "$runs" --style basic \
      --export-json "$folder/round-$round.json" --export-csv "$folder/round-$round.csv" "${hyperfine_arguments[@]}"
  done

  # The median of the peak RSS (KiB) of a few runs of each command.
  : >"$folder/rss"
  for i in "${!names[@]}"; do
    for _ in $(seq "$rss_runs"); do
      # shellcheck disable=SC2086 # the command's words are split on purpose
      /usr/bin/time -f %M -o "$folder/rss.one" ${commands[$i]} >/dev/null
      cat "$folder/rss.one"
    done | sort -n | sed -n "$(((rss_runs + 1) / 2))p" >>"$folder/rss"
  done

  echo
  local model
  model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
  echo "machine: $(nproc) CPUs, $model; $(hyperfine --version)"
  echo "hyperfine -N --warmup $warmup --runs $runs, $rounds rounds;" \
    "peak RSS: median of $rss_runs runs under GNU time; dumps into $dumps (tmpfs)"
  # Round CSV columns: command,mean,stddev,median,user,system,min,max (seconds).
  for i in "${!names[@]}"; do
    median=$(for round in $(seq "$rounds"); do
      awk -F, -v name="${names[$i]}" '$1 == name { print $4 }' "$folder/round-$round.csv"
    done | sort -g | sed -n "$(((rounds + 1) / 2))p")
    echo "${names[$i]},$median,$(sed -n "$((i + 1))p" "$folder/rss")"
  done | awk -F, -v target="${time_target:-}" -v target_ms="${time_target_ms:-}" -v rss_target="$rss_target_kib" '
    NR == 1 { base = $2; base_rss = $3 }
    {
      # A target in milliseconds (time_target_ms) is a difference, one without a ratio.
      if (target_ms != "") {
        time_verdict = sprintf("%s +%s ms", ($2 - base) * 1000 <= target_ms ? "within" : "above", target_ms)
      } else {
        time_verdict = sprintf("%s %sx", $2 / base <= target ? "within" : "above", target)
      }
      verdict = NR == 1 ? "" : sprintf("%s; %s +%d KiB", time_verdict,
                                       $3 - base_rss <= rss_target ? "within" : "above", rss_target)
      printf "%-18s %10.3f %8.2fx %10d %+9d  %s\n", $1, $2 * 1000, $2 / base, $3, $3 - base_rss, verdict
    }
  ' | { printf "%-18s %10s %9s %10s %9s\n" command "median ms" ratio "RSS KiB" "vs client"; cat; }
  echo "results: $folder/round-*.json"
}
