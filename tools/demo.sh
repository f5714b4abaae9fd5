#!/usr/bin/env bash
# Sets up what is missing, builds, then converts the example listings with both converters, shows
# the header block of each image, reads each image back with k7cat, makes the sound of each image
# with k7wav and reads that back too, puts each listing on a disk image with k7disk and reads that
# back, and checks each listing.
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
    # The sound a real machine loads, and the image and the listing it gives back.
    sound="${image%.K7}.wav"
    "$bin/k7wav" "$image"
    "$bin/k7wav" -o "${image%.K7}_BACK.K7" "$sound"
    if cmp -s "$image" "${image%.K7}_BACK.K7" && [ "$("$bin/k7cat" "$sound")" = "$expected" ]; then
      echo "k7wav $image: $sound, $(soxi -d "$sound" 2>/dev/null || stat -c '%s bytes' "$sound"), reads back to the same image and listing"
    else
      echo "k7wav $image: $sound does NOT read back to the same image and listing" >&2
      exit 1
    fi
    rm "${image%.K7}_BACK.K7"
  done
  # The listing on a floppy for the DOS, which both machines load: its lines as the machine keeps
  # them, in the order of their numbers, a number typed again replacing the line before.
  disk="${listing_images%_}.fd"
  "$bin/k7disk" "$disk" "$listing"
  stored=$(printf '%s\n' "$expected" | awk '{ line[$1] = $0 } END { for (n in line) print line[n] }' | sort -n)
  if [ "$("$bin/k7cat" "$disk")" = "$stored" ]; then
    echo "k7disk $listing: $disk, $("$bin/k7cat" -l "$disk" | sed -n 2p | cut -d: -f2- | sed 's/^ //'): the listing comes back as the machine keeps it"
  else
    echo "k7disk $listing: $disk does NOT read back to the listing" >&2
    exit 1
  fi
  echo "lumivet $listing (console mode, exit status in brackets):"
  status=0
  DISPLAY= QT_QPA_PLATFORM= "$bin/lumivet" "$listing" 2>/dev/null || status=$?
  echo "[$status]"
done
echo "The images are in $out"
