#!/usr/bin/env bash
# Builds the release (the tree the Debian package is made from, build-package/), installs it
# into a scratch prefix and uses it from there as a host project would: the example host through
# the CMake package and again through pkg-config, the tool, the Python package and the manual
# page. The module is registered for the run's own registry only.
# Prints the scratch prefix's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPENDREL_TESTS=OFF -DPENDREL_BENCHMARKS=OFF -DPENDREL_WERROR=$werror >/dev/null
cmake --build build-package -j "$(nproc)"

prefix=$PWD/build-package/scratch
rm -rf "$prefix"
cmake --install build-package --prefix "$prefix" >/dev/null
libdir=$(find "$prefix/lib" -name 'libpendrel-runtime.so.*' -printf '%h\n' -quit)
export PENDREL_REGISTRY_DIR=$PWD/build-package/scratch-registry
rm -rf "$PENDREL_REGISTRY_DIR" && mkdir -p "$PENDREL_REGISTRY_DIR"
"$prefix/bin/pendrel" regsvr --user "$libdir/pendrel02/libPendrel02.so"

echo "== example host (CMake package)"
cmake -S examples/host -B build-package/host -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=$werror >/dev/null
cmake --build build-package/host
build-package/host/pendrel_host

echo "== example host (pkg-config)"
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046  # the flags are words
c++ -std=c++20 -Wall -Wextra -o build-package/host/pendrel_host_pc examples/host/main.cpp \
  $(pkg-config --cflags --libs pendrel-runtime) -Wl,-rpath,"$libdir"
build-package/host/pendrel_host_pc

echo "== tool, Python package and manual page from the prefix"
"$prefix/bin/pendrel" call OruPendrel.Hash Hash abc
python_dir=$(dirname "$(find "$prefix" -name '_native*.so' -path '*/pendrel/*' -print -quit)")
PYTHONPATH=$(dirname "$python_dir") /usr/bin/python3 -c \
  'import pendrel; c = pendrel.Dispatch("OruPendrel.Arithmetic"); c.Equation = "6 * 7"; assert c.Value == 42; print("Python: 6 * 7 =", c.Value)'
zcat "$prefix/share/man/man1/pendrel.1.gz" | grep -q '^\\fBregsvr \[\\-\\-unregister\]'
echo "== run-time search paths"
# Every entry relative to $ORIGIN, none empty (an empty entry is the current folder), in the
# installed files and in the build tree's own.
runpath_of() { readelf -d "$1" 2>/dev/null | sed -n 's/.*(RUNPATH) *Library runpath: \[\(.*\)\]/\1/p'; }
bad=0
while IFS= read -r -d '' file; do
  runpath=$(runpath_of "$file") || continue
  [ -n "$runpath" ] || continue
  IFS=: read -r -a entries <<<"$runpath"
  [[ "$runpath" == *: ]] && entries+=("")
  for entry in "${entries[@]}"; do
    if [[ "$entry" != '$ORIGIN'* ]]; then
      echo "$file: run-time search path '$runpath' has the entry '$entry'" >&2
      bad=1
    fi
  done
done < <(find "$prefix" build-package/module build-package/tools build-package/python -type f \
  \( -name '*.so*' -o -perm -u+x \) -print0)
[ "$bad" = 0 ]
echo "installed tree at $prefix works"
