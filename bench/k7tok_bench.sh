#!/usr/bin/env bash
# k7tok beside bandrel_mo5 on the same 32 KB listing, start-up included, each writing its MO5 image
# with no older image there (needs hyperfine and python3). Target: k7tok -m mo5 within 1.2x the
# wall time of bandrel_mo5. The pair runs in alternating rounds on one core (taskset), so that a busy
# machine moves both alike; printed are the medians of all rounds and their ratio.
#   bash bench/k7tok_bench.sh [bin-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM  # both run as console programs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$here/listings.sh"
source "$here/paired_rounds.sh"
numbered_listing listing.txt $((32 * 1024))
paired_rounds "32 KB listing, MO5 image, no older image" 1.2 10 50 \
  "k7tok -m mo5" "rm -f LISTING_MO5.K7" "$bin/k7tok -m mo5 listing.txt" \
  bandrel_mo5 "rm -f LISTING_MO5.K7" "$bin/bandrel_mo5 listing.txt"
