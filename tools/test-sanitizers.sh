#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs the
# whole test suite there. Only the system's libraries have leak suppressions.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK7KIT_SANITIZE=ON
cmake --build build-asan -j "$(nproc)"
export ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
export K7KIT_SANITIZED=1  # the suite leaves out its gigabyte-sized runs
ctest --test-dir build-asan --output-on-failure -j 2
