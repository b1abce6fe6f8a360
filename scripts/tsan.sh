#!/usr/bin/env bash
# Builds the tests that use objects on several threads with ThreadSanitizer and runs them:
# creation racing module unloading, tag lists filled from two threads, the Tovrin link against
# a loopback server on a thread of its own, Tovrin link objects on four threads sharing the
# process's provider list, and an equation's rows shared among threads (IArithmeticColumns).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
werror=OFF
[ "${CI:-}" = true ] && werror=ON
tests=(unload_race_tests tag_list_tests links_tests tovrin_threads_tests)
# -O1 -g1: line numbers in the reports, at about 30% less compile time than -O2 -g.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DPENDREL_TSAN=ON -DPENDREL_WERROR=$werror -DPENDREL_BENCHMARKS=OFF -DPENDREL_PYTHON=OFF >/dev/null
cmake --build build-tsan -j "$(nproc)" --target "${tests[@]}" arith_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
for t in "${tests[@]}"; do
  echo "== $t"
  # Without address-space randomisation: ThreadSanitizer needs its fixed memory layout, which
  # a kernel with more random bits for mappings can break.
  setarch "$(uname -m)" -R build-tsan/tests/"$t"
done
echo "== arith_tests (columns)"
setarch "$(uname -m)" -R build-tsan/tests/arith_tests --gtest_filter='ColumnsTest.*'
echo "ThreadSanitizer found no races"
