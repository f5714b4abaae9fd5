#!/usr/bin/env bash
# Times lumivet in console mode on generated listings of 10^4, 10^5 and 10^6 numbered lines (10%
# duplicates, some falling numbers, some apostrophes and long lines), side by side with what a user
# would otherwise write: a pipeline that finds duplicates only, and an awk one-liner that makes all
# four checks. Then the peak memory of lumivet against the size of each listing.
# Usage: bench/lumivet_bench.sh [FOLDER_OF_THE_BUILT_PROGRAMS]   (needs hyperfine and GNU time)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
for tool in hyperfine /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "lumivet_bench: $tool is needed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$here/listings.sh"

checks='{ sub(/\r$/, ""); sub(/^ +/, ""); sub(/ +$/, ""); if (index($0, " ") == 0) next; n = $1 + 0;
  if (length($0) > 140) print "long " n; if (index($0, "\047")) print "apostrophe " n;
  if (n in seen) print "duplicate " n; seen[n] = 1; if (count++ && n < last) print "falling " n; last = n }'
printf '%s\n' "$checks" >"$work/checks.awk"

# The same numbers without apostrophes and long lines: the log keeps room for the duplicate and
# falling reports, so the passes that find them are timed too.
listing_with_duplicates() {
  awk -v n="$1" 'BEGIN {
    for (i = 1; i <= n; i++) {
      number = i * 10
      if (i % 10 == 0) number = (i - 5) * 10; else if (i % 97 == 0) number = i * 10 - 15
      printf "%d PRINT \"HELLO\";A$;B\r\n", number
    }
  }'
}

console="env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
sizes=(10000 100000 1000000 1000000d)
for n in "${sizes[@]}"; do
  if [ "${n%d}" != "$n" ]; then listing_with_duplicates "${n%d}"; else listing_with_findings "$n"; fi \
    >"$work/listing_$n.bas"
  # lumivet ends with status 1 on these listings: that is its finding, not a failure.
  hyperfine --style basic --warmup 1 --min-runs 5 -N --ignore-failure \
    --export-json "$work/times_$n.json" \
    -n "lumivet" "$console $bin/lumivet $work/listing_$n.bas" \
    -n "cut|sort|uniq" "sh -c 'cut -d\" \" -f1 $work/listing_$n.bas | sort -n | uniq -d'" \
    -n "awk" "awk -f $work/checks.awk $work/listing_$n.bas" >/dev/null
  $console /usr/bin/time -f '%M' -o "$work/memory_$n" "$bin/lumivet" "$work/listing_$n.bas" >/dev/null || true
done

python3 - "$work" "${sizes[@]}" <<'PY'
import json, os, sys
work, sizes = sys.argv[1], sys.argv[2:]
print("1000000d: the same numbers without apostrophes or long lines, so that duplicates are reported")
print(f"{'lines':>9} {'lumivet':>10} {'cut|sort|uniq':>14} {'awk':>10} {'file MB':>8} {'peak MB':>8} {'limit MB':>9}")
means = {}
for n in sizes:
    results = {r["command"]: r["mean"] for r in json.load(open(f"{work}/times_{n}.json"))["results"]}
    means[n] = results
    size = os.path.getsize(f"{work}/listing_{n}.bas") / 1e6
    peak = int(open(f"{work}/memory_{n}").read().split()[-1]) / 1024
    print(f"{n:>9} {results['lumivet']*1000:>8.1f}ms {results['cut|sort|uniq']*1000:>12.1f}ms "
          f"{results['awk']*1000:>8.1f}ms {size:>8.1f} {peak:>8.1f} {3 * size + 30:>9.1f}")
big, mid = means["1000000"], means["100000"]
print(f"on 1000000 lines: lumivet/pipeline {big['lumivet'] / big['cut|sort|uniq']:.3f}, "
      f"lumivet/awk {big['lumivet'] / big['awk']:.3f}; "
      f"lumivet 1000000/100000 lines: {big['lumivet'] / mid['lumivet']:.1f}x")
PY
