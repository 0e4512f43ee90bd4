#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# Usage: scripts/test.sh              the normal build, in build/
#        scripts/test.sh --sanitize   the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#                                     in build-sanitize/; any finding fails the run
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
if [ "${1:-}" = "--sanitize" ]; then
  # Lightly optimised with line tables only (-Og -g1): the sanitizers find the same faults and the
  # reports keep their files and lines, while the compile, the objects and the links stay smaller
  # than unoptimised with full debug information. The sanitizers make g++ 12 report false "maybe
  # uninitialized" warnings inside the standard library.
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -Wno-maybe-uninitialized"
  scripts/setup.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKM_BUILD_BENCHMARKS=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
  ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
else
  scripts/setup.sh build
  ctest --test-dir build --output-on-failure -j "$(nproc)"
fi
