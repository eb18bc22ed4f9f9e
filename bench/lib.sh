# The comparison of the benchmarks: hyperfine runs the commands one after
# another, so a change in the machine's load would favour some: it runs a
# few rounds, each in another order, and each command's figure is the median
# of its rounds' medians, beside the spread of its ratio over the rounds (the
# lowest and highest of a round's median over its floor's median in that
# round). Peak RSS: the median of a few runs under GNU time. It reports; a
# figure above its target is no failure.
# shellcheck shell=bash

# read_as_after_a_boot: the programs of commands[] (the caller's) leave the
# page cache, so that their first run reads them as exec does after a boot.
# A program the linker has just written, or a copy, is held in large folios
# that the kernel maps faster: the tool then measured 3 to 5 % faster on
# Wayland, an advantage a user's run has not.
read_as_after_a_boot() {
  local command word
  for command in "${commands[@]}"; do
    for word in $command; do
      [[ -f $word && -x $word ]] && sync "$word" && dd if="$word" iflag=nocache count=0 status=none
    done
  done
  return 0
}

# compare_commands FOLDER: times names[i] / commands[i] (arrays of the
# caller) and prints the table. Each command is compared with its floor,
# the command of index floors[i] (the caller's array; without one, the first
# command is every command's floor), against the time target targets[i] (a
# ratio; without one, time_target), or time_target_ms (a difference) when
# the caller gives that. warmup, runs, rounds, rss_runs and rss_target_kib
# come from the caller.
compare_commands() {
  local folder=$1
  read_as_after_a_boot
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
      /usr/bin/time -f %M -o "$folder/rss.one" ${commands[$i]} >/dev/null 2>&1
      cat "$folder/rss.one"
    done | sort -n | sed -n "$(((rss_runs + 1) / 2))p" >>"$folder/rss"
  done

  echo
  local model
  model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
  echo "machine: $(nproc) CPUs, $model; $(hyperfine --version)"
  echo "hyperfine -N --warmup $warmup --runs $runs, $rounds rounds;" \
    "peak RSS: median of $rss_runs runs under GNU time; dumps into ${dumps:-tmpfs} (tmpfs)"
  # One line a command: name|floor|target|rss|the rounds' medians (seconds).
  # Round CSV columns: command,mean,stddev,median,user,system,min,max.
  for i in "${!names[@]}"; do
    local medians=""
    for round in $(seq "$rounds"); do
      medians+=" $(awk -F, -v name="${names[$i]}" '$1 == name { print $4 }' "$folder/round-$round.csv")"
    done
    echo "${names[$i]}|${floors[$i]:-0}|${targets[$i]:-${time_target:-}}|$(sed -n "$((i + 1))p" "$folder/rss")|$medians"
  done | awk -F'|' -v target_ms="${time_target_ms:-}" -v rss_target="$rss_target_kib" '
    function median(values, n,    sorted, i, j, t) {
      for (i = 1; i <= n; ++i) sorted[i] = values[i]
      for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (sorted[j] < sorted[i]) { t = sorted[i]; sorted[i] = sorted[j]; sorted[j] = t }
      return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
    }
    {
      line[NR - 1] = $1; floor[NR - 1] = $2; target[NR - 1] = $3; rss[NR - 1] = $4
      rounds[NR - 1] = split($5, values, " ")
      for (r = 1; r <= rounds[NR - 1]; ++r) round[NR - 1, r] = values[r]
      for (r = 1; r <= rounds[NR - 1]; ++r) mine[r] = values[r]
      med[NR - 1] = median(mine, rounds[NR - 1])
    }
    END {
      printf "%-22s %10s %8s %16s %8s %8s  %s\n", "command", "median ms", "ratio", "ratio by round", "RSS KiB", "vs floor", "verdict"
      for (i = 0; i < NR; ++i) {
        f = floor[i]
        if (f == i) {
          printf "%-22s %10.3f %8s %16s %8d %8s  floor\n", line[i], med[i] * 1000, "", "", rss[i], ""
          continue
        }
        low = 1e9; high = 0
        for (r = 1; r <= rounds[i]; ++r) {
          q = round[i, r] / round[f, r]
          low = q < low ? q : low; high = q > high ? q : high
        }
        ratio = med[i] / med[f]
        # A target in milliseconds is a difference, one without a ratio.
        if (target_ms != "") {
          time_verdict = sprintf("%s +%s ms of %s", (med[i] - med[f]) * 1000 <= target_ms ? "within" : "above",
                                 target_ms, line[f])
        } else {
          time_verdict = sprintf("%s %sx of %s", ratio <= target[i] ? "within" : "above", target[i], line[f])
        }
        printf "%-22s %10.3f %7.3fx %7.3f-%.3fx %8d %+8d  %s; %s +%d KiB\n", line[i], med[i] * 1000, ratio,
          low, high, rss[i], rss[i] - rss[f], time_verdict, rss[i] - rss[f] <= rss_target ? "within" : "above",
          rss_target
      }
    }
  '
  echo "results: $folder/round-*.json"
}

# compare_in_turn: names[i] / commands[i] run in turn by bench/in-turn
# ($in_turn, $in_turn_runs runs each a round, $rounds rounds, under
# ${in_turn_runner[@]} when the caller sets it), a line a round with each
# one's median and how far it is from the first's, in ms and as a ratio.
compare_in_turn() {
  echo "in turn, $in_turn_runs runs each a round:"
  for round in $(seq "$rounds"); do
    mapfile -t medians < <(${in_turn_runner[@]+"${in_turn_runner[@]}"} "$in_turn" "$in_turn_runs" "${commands[@]}")
    line="  round $round:"
    for i in "${!names[@]}"; do
      line+=" ${names[$i]} ${medians[$i]} ms"
      ((i == 0)) || line+=$(awk -v a="${medians[$i]}" -v b="${medians[0]}" 'BEGIN { printf " (%+.3f, %.3fx)", a - b, a / b }')
      ((i == ${#names[@]} - 1)) || line+=","
    done
    echo "$line"
  done
}
