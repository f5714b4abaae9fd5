#!/usr/bin/env bash
# Installs the Debian 12 packages that building, the demo and the tests need; only the missing ones.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config qt6-base-dev libxcb1-dev libgtest-dev
  # tests: end to end, real windows under Xvfb, a real cassette reader and writer, sound distorted,
  # an assembler's S-records and Intel HEX
  python3 python3-pytest fonts-dejavu-core xvfb fluxbox xdotool xclip wmctrl x11-utils mame-tools
  e2fsprogs util-linux strace sox srecord
  # install and package tests: the Debian package's dependencies, desktop entries, MIME types, man pages
  dpkg-dev file desktop-file-utils shared-mime-info libglib2.0-bin man-db
  # fuzzing and the sanitizer suite
  clang libclang-rt-14-dev xxd
  # the Windows programs: cross-built
  g++-mingw-w64-x86-64
  # benchmarks (bench/)
  hyperfine time
)
# Wine loads most of its X and system libraries only when present: it comes with what it recommends.
with_recommends=(wine wine64)

missing() {
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || echo "$package"
  done
}
mapfile -t plain < <(missing "${packages[@]}")
mapfile -t recommended < <(missing "${with_recommends[@]}")
[ ${#plain[@]} -eq 0 ] && [ ${#recommended[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
[ ${#plain[@]} -eq 0 ] || $sudo apt-get install -y -qq --no-install-recommends "${plain[@]}"
[ ${#recommended[@]} -eq 0 ] || $sudo apt-get install -y -qq "${recommended[@]}"
