#!/usr/bin/env bash
# Sets up what is missing, builds, then converts the example listings with both converters, shows
# the header block of each image, and checks each listing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
bin="$PWD/build/bin"
out=$(mktemp -d)
cp examples/*.bas examples/*.txt "$out"/ 2>/dev/null || true
cd "$out"
for listing in *.bas *.txt; do
  [ -e "$listing" ] || continue
  echo "== $listing"
  "$bin/bandrel_mo5" "$listing"
  "$bin/bandrel_to7" "$listing"
  for image in "$(echo "${listing%.*}" | tr '[:lower:]' '[:upper:]')"_{MO5,TO7}.K7; do
    echo "$image: $(stat -c %s "$image") bytes; header block:"
    od -A d -t x1 -N 35 "$image"
  done
  echo "lumivet $listing (console mode, exit status in brackets):"
  status=0
  DISPLAY= QT_QPA_PLATFORM= "$bin/lumivet" "$listing" 2>/dev/null || status=$?
  echo "[$status]"
done
echo "The images are in $out"
