#!/usr/bin/env bash
# The pendrel tool end to end in a sandbox registry: register, call late-bound, print the type
# library, move registry keys through a .reg file, unregister.
set -euo pipefail
pendrel=$1
module=$2
export PENDREL_REGISTRY_DIR=$(mktemp -d)
trap 'rm -rf "$PENDREL_REGISTRY_DIR"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
expect() {  # expect OUTPUT PATTERN
  grep -qF -- "$2" <<<"$1" || fail "expected '$2' in: $1"
}

# The module defines exactly its four entry points.
exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " ] ||
  fail "the module exports: $exports"

"$pendrel" regsvr "$module" >/dev/null

out=$("$pendrel" call OruPendrel.StringFunctions Match Pennsylvania Pencilvaneya CheckNumberDigit 236)
expect "$out" "Hits = 16"
expect "$out" "Misses = 8"
expect "$out" "Match = 67"
expect "$out" "CheckNumberDigit = 6"

out=$("$pendrel" call '{2233B625-4B1D-4C74-B418-DCF135D6186E}' matchcalc abc ABC i4:1 i4:0 i4:0)
expect "$out" "matchcalc = 6"

# Failures are reported, not crashed on.
if out=$("$pendrel" call OruPendrel.StringFunctions NoSuchMember 2>&1); then fail "unknown member succeeded"; fi
expect "$out" "has no member 'NoSuchMember'"
if out=$("$pendrel" call OruPendrel.Nothing Match 2>&1); then fail "unknown class succeeded"; fi
expect "$out" "CO_E_CLASSSTRING"
if out=$("$pendrel" call OruPendrel.StringFunctions MatchCalc a b i4:x 2>&1); then fail "bad typed argument succeeded"; fi
expect "$out" "not a valid i4 value"
if out=$("$pendrel" call OruPendrel.StringFunctions Match onlyone 2>&1); then fail "missing argument succeeded"; fi
expect "$out" "needs an argument for Text2"

out=$("$pendrel" call OruPendrel.Arithmetic "Equation=2+3 apples" Value Unused IsOK)
expect "$out" "Value = 5"
expect "$out" "Unused = apples"
expect "$out" "IsOK = True"
if out=$("$pendrel" call OruPendrel.Arithmetic "Equation=1/0" Value 2>&1); then fail "1/0 succeeded"; fi
expect "$out" "Value failed: [AR000] Divide by zero."
expect "$out" "Stack: 1"
expect "$out" "source:      OruPendrel.Arithmetic"

out=$("$pendrel" typelib)
expect "$out" "library OruPendrel"
expect "$out" "interface IArithmeticExCallback : IDispatch"
expect "$out" "[id(2), helpstring(\"Arithmetic callback for user variables\")] HRESULT Value([in] VARIANT CallBackData"
expect "$out" "[id(0x60020000)] HRESULT About("
expect "$out" "tflDefault = 1"
[ "$(grep -c '^  // type ' <<<"$out")" = 34 ] || fail "typelib does not list 34 types"

"$pendrel" reg add 'HKCU\Software\Nelvoran\Test' -v Count -t REG_DWORD -d 42 >/dev/null
"$pendrel" reg add 'HKCU\Software\Nelvoran\Test' --default -d "hello world" >/dev/null
out=$("$pendrel" reg query 'hkcu\software\nelvoran\test')
expect "$out" "Count    REG_DWORD    0x2a"
expect "$out" "(Default)    REG_SZ    hello world"
"$pendrel" reg export 'HKCU\Software\Nelvoran' "$PENDREL_REGISTRY_DIR/out.reg" >/dev/null
"$pendrel" reg delete 'HKCU\Software\Nelvoran' >/dev/null
if "$pendrel" reg query 'HKCU\Software\Nelvoran\Test' 2>/dev/null; then fail "delete left the key"; fi
"$pendrel" reg import "$PENDREL_REGISTRY_DIR/out.reg" >/dev/null
out=$("$pendrel" reg query 'HKCU\Software\Nelvoran\Test' -v Count)
expect "$out" "0x2a"
if out=$("$pendrel" reg add 'HKXX\Nope' 2>&1); then fail "bad root accepted"; fi

"$pendrel" regsvr --unregister "$module" >/dev/null
if "$pendrel" call OruPendrel.StringFunctions CheckNumberDigit 1 2>/dev/null; then fail "unregistered class still created"; fi
echo "pendrel cli: all checks passed"

# FindFile and TagInterfaceList late-bound, with every special folder below a sandbox root.
"$pendrel" regsvr "$module" >/dev/null
export PENDREL_FOLDER_ROOT=$(mktemp -d)
trap 'rm -rf "$PENDREL_REGISTRY_DIR" "$PENDREL_FOLDER_ROOT"' EXIT
temp=$PENDREL_FOLDER_ROOT/tmp
out=$("$pendrel" call OruPendrel.FindFile Expand '{$WT}\log.txt' FindExisting '{$WT}\log.txt')
expect "$out" "Expand = $temp/log.txt"
[ "$(grep '^FindExisting = ' <<<"$out")" = "FindExisting = " ] || fail "FindExisting found a missing file: $out"
mkdir -p "$temp/sub" && echo x >"$temp/log.txt" && echo x >"$temp/sub/LOG2.TXT" && echo x >"$temp/.hidden.txt"
out=$("$pendrel" call OruPendrel.FindFile FindExisting '{$WT}\log.txt' List '{$WT}\*.txt' i4:16 \
  MakeRelative "$temp/sub/LOG2.TXT" List 'data\a*.csv' i4:0 List 'C:\Data\a*.csv|C:\Data\a.csv' i4:0)
expect "$out" "FindExisting = $temp/log.txt"
expect "$out" "List = $temp/log.txt|$temp/sub/LOG2.TXT"
expect "$out" 'MakeRelative = {$WT}\sub\LOG2.TXT'
expect "$out" "List = 
List = C:\\Data\\a.csv"
"$pendrel" reg add 'HKCU\Software\Nelvoran\Suite' -v 'Data Folder' -d "$temp" >/dev/null
out=$("$pendrel" call OruPendrel.FindFile List '{$REG:HKCUB\Suite,Data Folder,C:\Data}\in.dat' i4:0 \
  List '{$REG:HKCUB\Suite,Other Folder,C:\Data}\in.dat' i4:0)
expect "$out" "List = $temp/in.dat"
expect "$out" 'List = C:\Data\in.dat'
out=$(PENDREL_CLI_DIR=$temp "$pendrel" call OruPendrel.FindFile List '{$ENV:pendrel_cli_dir}\log.txt' i4:1 \
  List '{$ENV:PENDREL_CLI_DIR}' i4:0 List '{$ENV:PENDREL_CLI_DIR\log.txt' i4:0)
expect "$out" "List = $temp/log.txt
List = $temp
List = "
if out=$("$pendrel" call OruPendrel.FindFile List '{$REG:HKU\Software,Value,x}\in.dat' i4:0 2>&1); then
  fail "an unknown registry root succeeded"
fi
expect "$out" "List failed: [AL080] Bad registry key root HKU."
out=$("$pendrel" call OruPendrel.TagInterfaceList Count FindByTag nothing FindByIndex i4:0)
expect "$out" "Count = 0"
expect "$out" "FindByTag = -1"
expect "$out" "FindByIndex = -1"
"$pendrel" regsvr --unregister "$module" >/dev/null
echo "pendrel cli: FindFile and TagInterfaceList checks passed"
