#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds (default 60), starting from fuzz/corpus.
# New inputs go to build-fuzz/corpus; a finding stops the run and is left as crash-* there.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/install-deps.sh >/dev/null
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDREL_FUZZ=ON \
  -DPENDREL_TESTS=OFF -DPENDREL_BENCHMARKS=OFF >/dev/null
targets=(arith formula extended format arith_diff extended_diff find_file settings)
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  echo "== fuzz_$t for ${seconds}s"
  log="build-fuzz/fuzz_$t.log"
  status=0
  (cd build-fuzz && ./fuzz/fuzz_"$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "corpus/$t" "../fuzz/corpus/$t") >"$log" 2>&1 || status=$?
  grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)" "$log" || true
  if [ "$status" -ne 0 ]; then
    grep -A40 -E "==[0-9]+==ERROR|deadly signal|Test unit written" "$log" | head -60
    echo "fuzz_$t found a problem (see $log)"
    exit 1
  fi
done
echo "fuzzing finished without findings"
