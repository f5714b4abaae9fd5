# A program timed beside the one it stands against; sourced by the scripts beside it.

# paired_rounds TITLE TARGET ROUNDS RUNS LABEL_A PREPARE_A COMMAND_A LABEL_B PREPARE_B COMMAND_B:
# ROUNDS calls of hyperfine of RUNS runs each of the two commands in turn (each after its --prepare),
# start-up included, on one core (taskset) so that a busy machine moves both alike; then the medians
# of all rounds, their ratio, and whether it is within TARGET times.
paired_rounds() {
  local title=$1 target=$2 rounds=$3 runs=$4 label_a=$5 prepare_a=$6 command_a=$7 label_b=$8 prepare_b=$9
  local command_b=${10}
  local pin=()
  command -v taskset > /dev/null && pin=(taskset -c "${K7KIT_BENCH_CPU:-1}")
  for round in $(seq "$rounds"); do
    "${pin[@]}" hyperfine --style none -N --warmup 5 --runs "$runs" --export-json "round$round.json" \
      --prepare "$prepare_a" -n a "$command_a" --prepare "$prepare_b" -n b "$command_b" \
      > /dev/null 2> hyperfine.log || { cat hyperfine.log >&2; exit 1; }  # its warnings only when it fails
  done
  python3 - "$rounds" "$title" "$target" "$label_a" "$label_b" <<'PY'
import json, statistics, sys
rounds, title, target, label_a, label_b = int(sys.argv[1]), sys.argv[2], float(sys.argv[3]), sys.argv[4], sys.argv[5]
times = {}
for round in range(1, rounds + 1):
    for result in json.load(open(f"round{round}.json"))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
a, b = (statistics.median(times[name]) * 1e3 for name in ("a", "b"))
ratio = a / b
print(f"{title} ({len(times['a'])} runs each)")
print(f"  {label_a:<15}{a:7.3f} ms")
print(f"  {label_b:<15}{b:7.3f} ms")
print(f"  ratio          {ratio:7.2f}x   (target <= {sys.argv[3]}x: {'met' if ratio <= target else 'MISSED'})")
PY
}
