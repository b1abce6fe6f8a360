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
# Layered settings: what became of each file, then the merged tree.
settings=$(mktemp -d)
trap 'rm -rf "$PENDREL_REGISTRY_DIR" "$settings"' EXIT
cat >"$settings/A.xml" <<'XML'
<links><section id="Tools" title="Tools"><item id="calc" title="Calculator" type="exe"/></section></links>
XML
cat >"$settings/B.xml" <<'XML'
<links><section id="tools"><item id="CALC" title="Pocket calculator"/><item id="old" load="delete"/></section></links>
XML
printf '<links><item id="broken">' >"$settings/C.xml"
out=$("$pendrel" settings --files "$settings/A.xml|$settings/B.xml|$settings/C.xml|$settings/none.xml|$settings/A.xml")
expect "$out" "applied          $settings/A.xml"
expect "$out" "applied          $settings/B.xml"
expect "$out" "skipped          $settings/C.xml: not well-formed XML"
expect "$out" "not found        $settings/none.xml"
expect "$out" "already applied  $settings/A.xml"
expect "$out" '  section "Tools": id="tools" title="Tools"'
expect "$out" '    item "calc": id="CALC" title="Pocket calculator" type="exe"'
# By relative name from the standard folders: the user's documents override the program's folder.
mkdir -p "$settings/exe" "$settings/docs/Nelvoran"
echo '<links><item id="tool" from="program" base="1"/></links>' >"$settings/exe/Cat.xml"
echo '<links><item id="tool" from="personal"/></links>' >"$settings/docs/Nelvoran/Cat.xml"
out=$(PENDREL_FOLDER_ROOT="$settings/root" PENDREL_FOLDER_EXE="$settings/exe" PENDREL_FOLDER_PERSONAL="$settings/docs" \
  "$pendrel" settings Cat.xml)
expect "$out" "applied          $settings/exe/Cat.xml"
expect "$out" "not found        $settings/root/srv/Nelvoran/"
expect "$out" '  item "tool": id="tool" from="personal" base="1"'
if out=$("$pendrel" settings 2>&1); then fail "settings without a name succeeded"; fi
expect "$out" "usage: pendrel settings NAME"
echo "pendrel cli: all checks passed"
