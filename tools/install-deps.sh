#!/usr/bin/env bash
# Installs the Debian 12 packages that building, the demo and the tests need; only the missing ones.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config qt6-base-dev libxcb1-dev libgtest-dev
  # tests: end to end, real windows under Xvfb, a real cassette reader
  python3 python3-pytest xvfb fluxbox xdotool xclip wmctrl x11-utils mame-tools e2fsprogs util-linux
  # install and package tests: the Debian package's dependencies, desktop entries, MIME types, man pages
  dpkg-dev desktop-file-utils shared-mime-info libglib2.0-bin man-db
  # fuzzing and the sanitizer suite
  clang libclang-rt-14-dev xxd
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
