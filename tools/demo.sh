#!/usr/bin/env bash
# Sets up what is missing, builds, then converts the example listings with both converters, shows
# the header block of each image, reads each image back with k7cat, and checks each listing.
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
  listing_images="$(echo "${listing%.*}" | tr '[:lower:]' '[:upper:]')_"
  for image in "$listing_images"{MO5,TO7}.K7; do
    echo "$image: $(stat -c %s "$image") bytes; header block:"
    od -A d -t x1 -N 35 "$image"
  done
  "$bin/k7cat" --list "$listing_images"* 2>&1 | sed '/:$/d'
  # Read back, each image gives the listing without its empty lines, with plain line ends.
  expected=$(tr -d '\n' < "$listing" | tr '\r' '\n' | sed '/^$/d')
  for image in "$listing_images"*; do
    if [ "$("$bin/k7cat" "$image")" = "$expected" ]; then
      echo "k7cat $image: the listing comes back whole"
    else
      echo "k7cat $image: the listing does NOT come back" >&2
      exit 1
    fi
  done
  echo "lumivet $listing (console mode, exit status in brackets):"
  status=0
  DISPLAY= QT_QPA_PLATFORM= "$bin/lumivet" "$listing" 2>/dev/null || status=$?
  echo "[$status]"
done
echo "The images are in $out"
