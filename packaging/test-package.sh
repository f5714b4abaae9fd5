#!/usr/bin/env bash
# Builds the Debian package, installs it with apt as a user would, runs each installed program once
# without a display, then purges the package and checks that nothing of it is left. Needs root (or
# sudo) and a machine where the package is not installed yet. Builds in build/, or $K7KIT_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${K7KIT_BUILD_DIR:-build}
package=k7kit
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "test-package: $*" >&2
  exit 1
}

# The purge at the end would remove a real installation.
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q " installed$"; then
  fail "$package is installed on this machine; remove it first"
fi

# A package holds plain release programs, whatever this build folder was set up with before.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DK7KIT_SANITIZE=OFF -DK7KIT_FUZZ=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

work=$(mktemp -d)
chmod 755 "$work"  # apt reads the package as its own unprivileged user
trap '$sudo apt-get purge -y -qq "$package" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
mkdir "$work/installed" "$work/built"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >/dev/null
deb=$(echo "$work"/deb/*.deb)
[ -f "$deb" ] || fail "cpack made no package"

# Without dpkg-shlibdeps, cpack still builds a package, one that installs without Qt.
depends=$(dpkg-deb -f "$deb" Depends)
for runtime in libqt6widgets6 libqt6gui6 libqt6core6 libxcb1; do
  [[ ", $depends," == *", $runtime "* || ", $depends," == *", $runtime,"* ]] ||
    fail "the package does not depend on $runtime: Depends: $depends"
done

# The package's paths, and those of them the machine has already (shared folders such as /usr/bin).
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' >"$work/paths"
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$work/paths" >"$work/paths-before"

$sudo apt-get install -y -qq "$deb" >/dev/null
for name in bandrel_mo5 bandrel_to7 lumivet k7cat k7tok k7wav k7bin k7disk; do
  [ "$(command -v "$name")" = "/usr/bin/$name" ] || fail "$name is not found as /usr/bin/$name"
done
for page in bandrel_mo5 bandrel_to7 lumivet k7cat k7tok k7wav k7bin k7disk; do
  grep -qx "/usr/share/man/man1/$page.1.gz" "$work/paths" || fail "the package has no man page for $page"
done

# Runs `program listing` in `folder` with no display reachable, expecting `status`; its standard
# output and error land in folder/out and folder/err.
run_console() {
  local folder=$1 status=$2 program=$3 listing=$4 actual=0
  (cd "$folder" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$program" "$listing" >out 2>err) || actual=$?
  [ "$actual" -eq "$status" ] ||
    fail "$program $listing exited with status $actual, not $status: $(cat "$folder/err")"
}

# The installed programs must behave exactly as the ones just built.
listing_folder=$PWD/examples
for name in bandrel_mo5 bandrel_to7; do
  run_console "$work/installed" 0 "$name" "$listing_folder/hello.txt"
  [ ! -s "$work/installed/out" ] && [ ! -s "$work/installed/err" ] ||
    fail "$name printed something on success: $(cat "$work/installed/out" "$work/installed/err")"
  run_console "$work/built" 0 "$PWD/$build/bin/$name" "$listing_folder/hello.txt"
done
for image in HELLO_MO5.K7 HELLO_TO7.K7; do
  cmp "$work/installed/$image" "$work/built/$image" || fail "the installed program wrote another $image"
done

# The installed reader gives the listing back from each image, with Linux line ends.
tr -d '\r' <"$listing_folder/hello.txt" >"$work/hello-lf.txt"
for image in HELLO_MO5.K7 HELLO_TO7.K7; do
  run_console "$work/installed" 0 k7cat "$image"
  cmp "$work/installed/out" "$work/hello-lf.txt" || fail "the installed k7cat read another listing from $image"
  [ ! -s "$work/installed/err" ] || fail "k7cat found faults in $image: $(cat "$work/installed/err")"
done

# The installed tokenizer writes the images the one just built writes, which the installed reader
# reads as sound tokenized programs.
for folder in installed built; do
  program=k7tok
  [ "$folder" = built ] && program=$PWD/$build/bin/k7tok
  mkdir "$work/$folder/tokenized"
  run_console "$work/$folder/tokenized" 0 "$program" "$listing_folder/hello.txt"
done
for image in HELLO_MO5.K7 HELLO_TO7.K7; do
  cmp "$work/installed/tokenized/$image" "$work/built/tokenized/$image" ||
    fail "the installed k7tok wrote another $image"
  (cd "$work/installed/tokenized" && k7cat -l "$image" >list 2>&1) ||
    fail "k7cat found faults in the tokenized $image: $(cat "$work/installed/tokenized/list")"
  grep -q "^HELLO.BAS .* sound$" "$work/installed/tokenized/list" ||
    fail "k7cat did not list the tokenized $image as one sound file: $(cat "$work/installed/tokenized/list")"
done

# The installed k7wav makes the same sound as the one just built, and reads it back to the image.
for image in HELLO_MO5.K7 HELLO_TO7.K7; do
  run_console "$work/installed" 0 k7wav "$image"
  run_console "$work/built" 0 "$PWD/$build/bin/k7wav" "$image"
  sound=${image%.K7}.wav
  cmp "$work/installed/$sound" "$work/built/$sound" || fail "the installed k7wav made another sound of $image"
  (cd "$work/installed" && k7wav -o back.K7 "$sound") || fail "the installed k7wav cannot read $sound back"
  cmp "$work/installed/back.K7" "$work/installed/$image" || fail "the installed k7wav read $sound back to another image"
done

# The installed k7bin writes the images of machine code that the one just built writes, which the
# installed reader lists as sound machine-code files, with their map.
printf 'S1066000863D399D\nS90360009C\n' >"$work/code.s19"
for folder in installed built; do
  program=k7bin
  [ "$folder" = built ] && program=$PWD/$build/bin/k7bin
  mkdir "$work/$folder/code"
  run_console "$work/$folder/code" 0 "$program" "$work/code.s19"
done
for image in CODE_MO5.K7 CODE_TO7.K7; do
  cmp "$work/installed/code/$image" "$work/built/code/$image" || fail "the installed k7bin wrote another $image"
  (cd "$work/installed/code" && k7cat -l "$image" >list 2>&1) ||
    fail "k7cat found faults in the machine code of $image: $(cat "$work/installed/code/list")"
  grep -q "^CODE.BIN .* sound  *6000-[0-9A-F]\{4\} exec 6000$" "$work/installed/code/list" ||
    fail "k7cat did not list $image as one sound file with its map: $(cat "$work/installed/code/list")"
done

# The installed k7disk writes the disk that the one just built writes, which the installed reader
# lists as a sound DOS disk of one listing.
for folder in installed built; do
  program=k7disk
  [ "$folder" = built ] && program=$PWD/$build/bin/k7disk
  mkdir "$work/$folder/disk"
  (cd "$work/$folder/disk" && env -u DISPLAY "$program" hello.fd "$listing_folder/hello.txt") ||
    fail "$program could not write a disk"
done
cmp "$work/installed/disk/hello.fd" "$work/built/disk/hello.fd" || fail "the installed k7disk wrote another disk"
(cd "$work/installed/disk" && k7cat -l hello.fd >list 2>&1) ||
  fail "k7cat found faults in the disk of k7disk: $(cat "$work/installed/disk/list")"
grep -q "^HELLO.BAS .* BASIC  *text .* sound$" "$work/installed/disk/list" ||
  fail "k7cat did not list the disk's HELLO.BAS as a sound listing: $(cat "$work/installed/disk/list")"

run_console "$work/installed" 1 lumivet "$listing_folder/fautes.bas"
run_console "$work/built" 1 "$PWD/$build/bin/lumivet" "$listing_folder/fautes.bas"
head -n 1 "$work/installed/out" | grep -qx "Started." || fail "lumivet wrote no report: $(cat "$work/installed/err")"
cmp "$work/installed/out" "$work/built/out" || fail "the installed lumivet wrote another report"

$sudo apt-get purge -y -qq "$package" >/dev/null
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q " installed$"; then
  fail "$package is still installed after the purge"
fi
while read -r path; do
  grep -qxF -- "$path" "$work/paths-before" && continue
  if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is left after the purge"; fi
done <"$work/paths"

echo "test-package: $(basename "$deb") installs, runs and purges cleanly"
