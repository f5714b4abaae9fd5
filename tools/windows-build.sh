#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64 into build-win/bin/ (Release): bandrel_mo5.exe,
# bandrel_to7.exe, lumivet.exe and the console programs k7cat.exe, k7tok.exe, k7wav.exe, k7bin.exe
# and k7disk.exe, each a single file that needs nothing beside it, and wine_driver.exe, which tests them
# under Wine (tests/test_windows_wine.py).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
if ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
  echo "x86_64-w64-mingw32-g++ is missing: install Debian's g++-mingw-w64-x86-64" >&2
  exit 1
fi
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build-win -j "$(nproc)"
