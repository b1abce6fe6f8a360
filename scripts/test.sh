#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# CI treats warnings as errors; a developer's build only shows them.
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPENDREL_SANITIZE=ON -DPENDREL_WERROR=$werror >/dev/null
cmake --build build-sanitize -j "$jobs"
# intercept_tls_get_addr=0: GCC 12's sanitizer runtime takes a dynamic TLS block whose address
# happens to lie 16 bytes past a page boundary for an old glibc's block header, and its leak
# checker then crashes ("Tracer caught signal 11") after a test that has passed; which test
# trips it depends on the memory layout alone. Thread-local blocks are then not scanned for
# pointers, the only loss.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
