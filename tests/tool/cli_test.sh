#!/usr/bin/env bash
# The pendrel tool end to end in a sandbox registry: register, call late-bound, print the type
# library, move registry keys through a .reg file, unregister.
set -euo pipefail
pendrel=$1
module=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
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

out=$("$pendrel" call '{2233B625-4B1D-4C74-B418-DCF135D6186E}' matchcalc abc ABC I4:1 Long:0 i4:0)
expect "$out" "MatchCalc = 6"   # the member's name as the type library spells it
out=$("$pendrel" call oruPendrel.arithmetic equation=2+3 value)
[ "$out" = "Value = 5" ] || fail "names not spelled as the type library does: $out"

# Failures are reported, not crashed on.
if out=$("$pendrel" call OruPendrel.StringFunctions NoSuchMember 2>&1); then fail "unknown member succeeded"; fi
expect "$out" "has no member 'NoSuchMember'"
if out=$("$pendrel" call OruPendrel.Nothing Match 2>&1); then fail "unknown class succeeded"; fi
expect "$out" "CO_E_CLASSSTRING"
if out=$("$pendrel" call OruPendrel.StringFunctions MatchCalc a b i4:x 2>&1); then fail "bad typed argument succeeded"; fi
expect "$out" "not a valid i4 value"
if out=$("$pendrel" call OruPendrel.StringFunctions Match onlyone 2>&1); then fail "missing argument succeeded"; fi
expect "$out" "needs an argument for Text2"
if out=$("$pendrel" call OruPendrel.StringFunctions CheckNumberDigit 1 2 2>&1); then fail "an extra argument succeeded"; fi
expect "$out" "has no member '2' (CheckNumberDigit before it takes 1 argument)"

out=$("$pendrel" call OruPendrel.Arithmetic "Equation=2+3 apples" Value Unused IsOK)
expect "$out" "Value = 5"
expect "$out" "Unused = apples"
expect "$out" "IsOK = True"
if out=$("$pendrel" call OruPendrel.Arithmetic "Equation=1/0" Value 2>&1); then fail "1/0 succeeded"; fi
expect "$out" "Value failed: [AR000] Divide by zero."
expect "$out" "Stack: 1"
expect "$out" "source:      OruPendrel.Arithmetic"

# Exit statuses: 1 for a failed operation, 2 for a command line the tool cannot act on.
status() { set +e; "$@" >/dev/null 2>&1; echo $?; set -e; }
[ "$(status "$pendrel" call OruPendrel.Arithmetic "Equation=1/0" Value)" = 1 ] || fail "a failing call's status"
[ "$(status "$pendrel" call OruPendrel.Arithmetic)" = 2 ] || fail "a call without a member"
[ "$(status "$pendrel" nosuchcommand)" = 2 ] || fail "an unknown command"
expect "$("$pendrel" --help)" "exit status:"

# Members from the type library; a call without a member says what to do.
out=$("$pendrel" call OruPendrel.StringFunctions --help)
expect "$out" "MatchCalc(Text1: BSTR, Text2: BSTR, HitFactor: long, MissFactor: long, MatchFactor: long) -> long  (method)"
expect "$out" "Match(Text1: BSTR, Text2: BSTR, out Hits: long, out Misses: long, out Match: long)"
expect "$out" "Determine degree of match between two strings"
out=$("$pendrel" call OruPendrel.Arithmetic --help)
expect "$out" "Value: double  (property, read-only)"
expect "$out" "Equation: BSTR  (property, read and write)"
out=$("$pendrel" call OruPendrel.Arithmetic 2>&1 || true)
expect "$out" "pendrel call: name a member of OruPendrel.Arithmetic to call; 'pendrel call OruPendrel.Arithmetic --help' lists them"

# Malformed class and library texts are called malformed, not unregistered.
out=$("$pendrel" call '{2233B625' Match 2>&1 || true)
expect "$out" "pendrel call: '{2233B625' is not a class identifier or ProgID"
out=$("$pendrel" typelib 42E66F6F-1055-4C14-A5EB-236F4AA940CE 2>&1 || true)
expect "$out" "is not a type library identifier"

# Prefixes: any letter case, an unknown one is an error; null sets no object.
out=$("$pendrel" call OruPendrel.StringFunctions MatchCalc a b int:5 1 1 2>&1 || true)
expect "$out" "unknown type prefix 'int:'"
out=$("$pendrel" call OruPendrel.ArithmeticEx CallBack=NULL CallBack Equation=str:a:b Equation)
expect "$out" "CallBack = (nothing)"
expect "$out" "Equation = a:b"

# Failures name the member and the parameter as the type library does.
out=$("$pendrel" call OruPendrel.Arithmetic Value=3 2>&1 || true)
expect "$out" "pendrel call: Value of OruPendrel.Arithmetic is read-only"
out=$("$pendrel" call OruPendrel.StringFunctions MatchCalc a b 1 r8:1e99 1 2>&1 || true)
expect "$out" "MatchCalc: the argument for MissFactor (long) does not fit"
out=$("$pendrel" call OruPendrel.Arithmetic CallBack=abc 2>&1 || true)
expect "$out" "the argument for value (IUnknown*) does not fit"

# Any code unit goes in through u16: escapes; results are printed escaped unless --raw.
out=$("$pendrel" call OruPendrel.Hash HashToString 'u16:\x01\x02AB\\' StringToHash 'u16:01024142')
expect "$out" "HashToString = 010241425C"
expect "$out" 'StringToHash = \x01\x02AB'
raw=$("$pendrel" call --raw OruPendrel.Hash StringToHash '0A09' | od -An -tx1 | tr -d ' \n')
[ "$raw" = "537472696e67546f48617368203d200a090a" ] || fail "--raw did not print the control characters: $raw"
out=$("$pendrel" call OruPendrel.StringFunctions CheckNumberDigit 'u16:\q' 2>&1 || true)
expect "$out" "unknown escape"

out=$("$pendrel" typelib)
expect "$out" "library OruPendrel"
expect "$out" "interface IArithmeticExCallback : IDispatch"
expect "$out" "[id(2), helpstring(\"Arithmetic callback for user variables\")] HRESULT Value([in] VARIANT CallBackData"
expect "$out" "[id(0x60020000)] HRESULT About("
expect "$out" "tflDefault = 1"
[ "$(grep -c '^  // type ' <<<"$out")" = 35 ] || fail "typelib does not list 35 types"
# Every printed type, member and parameter agrees with the library's IDL source.
python3 "$source_dir/tests/tool/compare_idl.py" <(echo "$out") "$source_dir/frame/typelib/OruPendrel.idl" \
  "$source_dir/frame/typelib" >/dev/null || fail "printed IDL differs from the source: \
$(python3 "$source_dir/tests/tool/compare_idl.py" <(echo "$out") "$source_dir/frame/typelib/OruPendrel.idl" "$source_dir/frame/typelib")"

"$pendrel" reg add 'HKCU\Software\Nelvoran\Test' -v Count -t REG_DWORD -d 42 >/dev/null
"$pendrel" reg add 'HKCU\Software\Nelvoran\Test' --default -d "hello world" >/dev/null
out=$("$pendrel" reg query 'hkcu\software\nelvoran\test')
expect "$out" "Count    REG_DWORD    0x2a"
expect "$out" "(Default)    REG_SZ    hello world"
"$pendrel" reg export 'HKCU\Software\Nelvoran' "$PENDREL_REGISTRY_DIR/out.reg" >/dev/null
"$pendrel" reg delete -f 'HKCU\Software\Nelvoran' >/dev/null
if "$pendrel" reg query 'HKCU\Software\Nelvoran\Test' 2>/dev/null; then fail "delete left the key"; fi
"$pendrel" reg import "$PENDREL_REGISTRY_DIR/out.reg" >/dev/null
out=$("$pendrel" reg query 'HKCU\Software\Nelvoran\Test' -v Count)
expect "$out" "0x2a"
if out=$("$pendrel" reg add 'HKXX\Nope' 2>&1); then fail "bad root accepted"; fi

# Key texts with "/", a subtree query, and deleting a tree only when confirmed or forced.
"$pendrel" reg add 'HKCU/Software/Nelvoran/Tree/Leaf' -v Depth -t REG_DWORD -d 2 >/dev/null
out=$("$pendrel" reg query 'HKCU/Software/Nelvoran/Tree' /s)
expect "$out" 'HKCU\Software\Nelvoran\Tree\Leaf'
expect "$out" "Depth    REG_DWORD    0x2"
out=$("$pendrel" reg delete 'HKCU\Software\Nelvoran\Tree' </dev/null 2>&1 || true)
expect "$out" "was not deleted (-f deletes without asking)"
"$pendrel" reg query 'HKCU\Software\Nelvoran\Tree\Leaf' >/dev/null || fail "an unconfirmed delete removed the tree"
echo n | "$pendrel" reg delete 'HKCU\Software\Nelvoran\Tree' >/dev/null 2>&1 && fail "a declined delete succeeded"
echo y | "$pendrel" reg delete 'HKCU\Software\Nelvoran\Tree' >/dev/null 2>&1 || fail "a confirmed delete failed"
"$pendrel" reg add 'HKCU\Software\Nelvoran\Tree\Leaf' >/dev/null
"$pendrel" reg delete -f 'HKCU\Software\Nelvoran\Tree' </dev/null >/dev/null || fail "-f did not delete"
if "$pendrel" reg query 'HKCU\Software\Nelvoran\Tree' 2>/dev/null; then fail "-f left the tree"; fi

# A registry folder that does not exist is reported, not created.
out=$(PENDREL_REGISTRY_DIR="$PENDREL_REGISTRY_DIR/missing" "$pendrel" reg query HKCU 2>&1 || true)
expect "$out" "pendrel reg: PENDREL_REGISTRY_DIR names '$PENDREL_REGISTRY_DIR/missing', which is not an existing folder"
[ ! -e "$PENDREL_REGISTRY_DIR/missing" ] || fail "the missing registry folder was created"

# A registration that cannot write says so with the cause and leaves the error record.
broken=$(mktemp -d)
head -c 4096 /dev/urandom >"$broken/machine.db"
out=$(PENDREL_REGISTRY_DIR=$broken "$pendrel" regsvr "$module" 2>&1 || true)
rm -rf "$broken"
expect "$out" "pendrel regsvr: DllRegisterServer failed in"
expect "$out" ": Error creating system registry entry: "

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

# FindFile and TagInterfaceList late-bound, with every special folder below a sandbox root.
"$pendrel" regsvr "$module" >/dev/null
export PENDREL_FOLDER_ROOT=$(mktemp -d)
trap 'rm -rf "$PENDREL_REGISTRY_DIR" "$PENDREL_FOLDER_ROOT"' EXIT
temp=$PENDREL_FOLDER_ROOT/tmp
out=$("$pendrel" call --raw OruPendrel.FindFile Expand '{$WT}\log.txt' FindExisting '{$WT}\log.txt')
expect "$out" "Expand = $temp/log.txt"
[ "$(grep '^FindExisting = ' <<<"$out")" = "FindExisting = " ] || fail "FindExisting found a missing file: $out"
# This tool has no version information: empty product and program parts add no empty folder.
out=$("$pendrel" call --raw OruPendrel.FindFile Expand '{$ADSD}\x.dat' Expand '{$DUA}\x.dat')
expect "$out" "Expand = $PENDREL_FOLDER_ROOT/var/lib/Nelvoran/x.dat"
[[ "$out" != *//* ]] || fail "a doubled separator: $out"
mkdir -p "$temp/sub" && echo x >"$temp/log.txt" && echo x >"$temp/sub/LOG2.TXT" && echo x >"$temp/.hidden.txt"
out=$("$pendrel" call --raw OruPendrel.FindFile FindExisting '{$WT}\log.txt' List '{$WT}\*.txt' i4:16 \
  MakeRelative "$temp/sub/LOG2.TXT" List 'data\a*.csv' i4:0 List 'str:C:\Data\a*.csv|C:\Data\a.csv' i4:0)
expect "$out" "FindExisting = $temp/log.txt"
expect "$out" "List = $temp/log.txt|$temp/sub/LOG2.TXT"
expect "$out" 'MakeRelative = {$WT}\sub\LOG2.TXT'
expect "$out" "List = 
List = C:\\Data\\a.csv"
"$pendrel" reg add 'HKCU\Software\Nelvoran\Suite' -v 'Data Folder' -d "$temp" >/dev/null
out=$("$pendrel" call --raw OruPendrel.FindFile List '{$REG:HKCUB\Suite,Data Folder,C:\Data}\in.dat' i4:0 \
  List '{$REG:HKCUB\Suite,Other Folder,C:\Data}\in.dat' i4:0)
expect "$out" "List = $temp/in.dat"
expect "$out" 'List = C:\Data\in.dat'
out=$(PENDREL_CLI_DIR=$temp "$pendrel" call --raw OruPendrel.FindFile List '{$ENV:pendrel_cli_dir}\log.txt' i4:1 \
  List '{$ENV:PENDREL_CLI_DIR}' i4:0 List '{$ENV:PENDREL_CLI_DIR\log.txt' i4:0)
expect "$out" "List = $temp/log.txt
List = $temp
List = "
if out=$("$pendrel" call --raw OruPendrel.FindFile List '{$REG:HKU\Software,Value,x}\in.dat' i4:0 2>&1); then
  fail "an unknown registry root succeeded"
fi
expect "$out" "List failed: [AL080] Bad registry key root HKU."
out=$("$pendrel" call OruPendrel.TagInterfaceList Count FindByTag nothing FindByIndex i4:0)
expect "$out" "Count = 0"
expect "$out" "FindByTag = -1"
expect "$out" "FindByIndex = -1"
"$pendrel" regsvr --unregister "$module" >/dev/null
echo "pendrel cli: FindFile and TagInterfaceList checks passed"
