#!/usr/bin/env bash
# The cost table: each program case timed side by side with the plain tool it stands against, on the
# same input bytes, in one run. Each pair runs in alternating rounds (hyperfine without a shell, page
# cache warm after a warm-up); printed are the medians of all rounds, their ratio against the target,
# and the peak memory (GNU time) of each program case.
#   bash bench/cost_table.sh [bin-dir]      (default build/bin; needs hyperfine, GNU time, python3)
# The work folder is made under $TMPDIR (else /tmp): its file system is printed, as the cost of a
# flush to the disk depends on it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
for tool in hyperfine /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "cost_table: $tool is needed (tools/install-deps.sh)" >&2; exit 1; }
done
# No display: lumivet prints its report to the console, and both sides run in the same environment.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$here/listings.sh"
listing_with_findings 500 >short.bas
listing_with_findings 1000000 >long.bas
numbered_listing small.txt 1024
numbered_listing big.txt $((100 * 1024 * 1024))

# pair CASE ROUNDS RUNS HYPERFINE_ARGUMENTS...: ROUNDS calls of RUNS runs each of the two commands
# named program and against (each --prepare goes with the command in the same place), in turn.
pair() {
  local name=$1 rounds=$2 runs=$3
  shift 3
  for round in $(seq "$rounds"); do
    # Its warnings about outliers go to a log, shown only when it fails.
    hyperfine --style none -N --warmup 2 --runs "$runs" --ignore-failure \
      --export-json "$name.$round.json" "$@" >/dev/null 2>hyperfine.log || { cat hyperfine.log >&2; exit 1; }
  done
}

# peak CASE COMMAND...: the peak resident memory of one run, in KB.
peak() {
  local name=$1
  shift
  /usr/bin/time -f %M -o "$name.peak" "$@" >/dev/null 2>&1 || true
}

# lumivet ends with status 1 on these listings: that is its finding, not a failure.
pair lumivet_short 10 30 -n program "$bin/lumivet short.bas" -n against "cat short.bas"
peak lumivet_short "$bin/lumivet" short.bas

pair mo5_small_first 10 30 \
  --prepare "rm -f SMALL_MO5.K7" -n program "$bin/bandrel_mo5 small.txt" \
  --prepare "rm -f copy.txt" -n against "cp small.txt copy.txt"
rm -f SMALL_MO5.K7
peak mo5_small_first "$bin/bandrel_mo5" small.txt

pair mo5_big_first 5 4 \
  --prepare "rm -f BIG_MO5.K7" -n program "$bin/bandrel_mo5 big.txt" \
  --prepare "rm -f copy.txt" -n against "cp big.txt copy.txt"
rm -f BIG_MO5.K7
peak mo5_big_first "$bin/bandrel_mo5" big.txt
rm -f BIG_MO5.K7 copy.txt

pair lumivet_long 5 3 -n program "$bin/lumivet long.bas" \
  -n against "sh -c 'cut -d\" \" -f1 long.bas | sort -n | uniq -d'"
peak lumivet_long "$bin/lumivet" long.bas

# Over an existing image: each run replaces the image (and cp the copy) that the run before left.
"$bin/bandrel_mo5" small.txt
cp small.txt copy.txt
pair mo5_small_over 10 30 -n program "$bin/bandrel_mo5 small.txt" -n against "cp small.txt copy.txt"
peak mo5_small_over "$bin/bandrel_mo5" small.txt

python3 - "$(nproc)" "$(stat -f -c %T .)" "$(stat -c %s long.bas)" <<'PY'
import glob, json, statistics, sys
cores, file_system, long_size = sys.argv[1], sys.argv[2], int(sys.argv[3])
cases = [
    ("lumivet_short", "lumivet, 500 lines, no display", "cat of it", 3.0),
    ("mo5_small_first", "bandrel_mo5, 1 KB, first", "cp to a new file", 1.15),
    ("mo5_big_first", "bandrel_mo5, 100 MiB, first", "cp to a new file", 1.25),
    ("lumivet_long", f"lumivet, 10^6 lines ({long_size / 1e6:.1f} MB)", "cut | sort -n | uniq -d", 0.15),
    ("mo5_small_over", "bandrel_mo5, 1 KB, over an image", "cp over a file", None),
]
print(f"cores: {cores}; work folder on {file_system}; medians of interleaved rounds")
print(f"{'case':<36} {'program':>10} {'against':<24} {'median':>10} {'ratio':>7} {'target':>7} "
      f"{'met':>4} {'peak KB':>8}")
for key, case, against, target in cases:
    times = {"program": [], "against": []}
    for path in glob.glob(f"{key}.*.json"):
        for result in json.load(open(path))["results"]:
            times[result["command"]] += result["times"]
    program, other = (statistics.median(times[side]) for side in ("program", "against"))
    ratio = program / other
    peak = open(f"{key}.peak").read().split()[-1]
    shown_target = f"{target:.2f}x" if target else "report"
    met = ("yes" if ratio <= target else "no") if target else ""
    print(f"{case:<36} {program * 1e3:>8.2f}ms {against:<24} {other * 1e3:>8.2f}ms {ratio:>6.2f}x "
          f"{shown_target:>7} {met:>4} {peak:>8}")
PY
