#!/usr/bin/env bash
# Installs what is missing, builds, registers the module in the embedded registry (per user,
# under ~/.config/pendrel unless PENDREL_REGISTRY_DIR says otherwise) and calls it late-bound.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DPENDREL_TESTS=OFF -DPENDREL_BENCHMARKS=OFF >/dev/null
cmake --build build-demo
pendrel=build-demo/tools/pendrel
echo
echo "== Registering the module"
"$pendrel" regsvr --user build-demo/module/libPendrel02.so
echo
echo "== pendrel call OruPendrel.StringFunctions Match Pennsylvania Pencilvaneya"
"$pendrel" call OruPendrel.StringFunctions Match Pennsylvania Pencilvaneya
echo
echo "== Check digit, digit groups, stem and sound-alike key"
"$pendrel" call OruPendrel.StringFunctions CheckNumberDigit 236 SpreadNumbersOut "12-34 567x89" \
  Conflate classification Phonetic nation
echo
echo "== Arithmetic and molecular weights"
"$pendrel" call OruPendrel.Arithmetic "Equation=2*pi*1.5^2 {area of a circle}" Value
"$pendrel" call OruPendrel.MolecularWeight "Formula=CuSO4.5H2O" MolecularWeight
echo
echo "== A folder token, and a file search that finds nothing yet"
"$pendrel" call OruPendrel.FindFile Expand '{$WT}\log.txt' FindExisting '{$WT}\no-such-file.txt'
echo
echo "== A registry entry the registration wrote"
"$pendrel" reg query 'HKCR\OruPendrel.StringFunctions\Clsid'
