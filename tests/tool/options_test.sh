#!/usr/bin/env bash
# The tool's command line: reg.exe's switches with reg.exe's meaning, unknown options refused
# before anything changes, questions before replacing, and --help / --version without side
# effects. Runs in a sandbox registry and folders.
set -euo pipefail
pendrel=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
export PENDREL_REGISTRY_DIR=$sandbox/registry PENDREL_FOLDER_ROOT=$sandbox/root HOME=$sandbox/home
export XDG_CONFIG_HOME=$sandbox/home/.config XDG_DATA_HOME=$sandbox/home/.local/share
mkdir -p "$PENDREL_REGISTRY_DIR"
fail() { echo "FAILED: $*" >&2; exit 1; }
# run EXPECTED_STATUS ARGS...: runs the tool with no standard input; its output is in $out.
run() {
  local want=$1 got
  shift
  set +e
  out=$("$pendrel" "$@" </dev/null 2>&1)
  got=$?
  set -e
  [ "$got" = "$want" ] || fail "pendrel $* exited $got, not $want: $out"
}
expect() { grep -qF -- "$2" <<<"$1" || fail "expected '$2' in: $1"; }
key='HKCU\Software\Nelvoran\Switches'

# reg add: each form stores what reg.exe stores (switches in any letter case, / or -).
while IFS='|' read -r args shown; do
  # shellcheck disable=SC2086  # the switches are words
  run 0 reg add "$key" $args
  run 0 reg query "$key"
  expect "$out" "$shown"
done <<'CASES'
/v N /t REG_DWORD /d 7 /f|    N    REG_DWORD    0x7
/V Hex /T reg_dword /D 0x1F|    Hex    REG_DWORD    0x1f
-v Big -t REG_QWORD -d 4294967296|    Big    REG_QWORD    0x100000000
/v List /t REG_MULTI_SZ /s , /d a,b,c|    List    REG_MULTI_SZ    a\0b\0c
/v Raw /t REG_BINARY /d 00ff10|    Raw    REG_BINARY    00FF10
/v Path /t REG_EXPAND_SZ /d %HOME%/x|    Path    REG_EXPAND_SZ    %HOME%/x
/v Minus /d -5|    Minus    REG_SZ    -5
/ve /d default|    (Default)    REG_SZ    default
CASES
run 0 reg add "$key" /d 'data alone' /f
run 0 reg query "$key" /ve
[ "$out" = "    (Default)    REG_SZ    data alone" ] || fail "/d without /v does not set the default value: $out"

# query /v shows that value only; /s with /v the keys that have it.
run 0 reg add "$key\\Sub" /v N /d below
run 0 reg query "$key" /v N
[ "$out" = "    N    REG_DWORD    0x7" ] || fail "query /v printed more than the value: $out"
run 0 reg query "$key" /v N /s
expect "$out" "$key\\Sub"
expect "$out" "    N    REG_SZ    below"
[[ "$out" != *Hex* ]] || fail "query /v /s printed other values: $out"
run 1 reg query "$key" /v Missing
expect "$out" "has no value 'Missing'"

# delete /v deletes that value only: the key, its other values and its subkeys stay.
run 0 reg delete "$key" /v N /f
run 0 reg query "$key" /s
[[ "$out" != *"    N    REG_DWORD"* ]] || fail "delete /v left the value: $out"
expect "$out" "    Hex    REG_DWORD    0x1f"
expect "$out" "$key\\Sub"
run 0 reg delete "$key" /ve
run 1 reg query "$key" /ve
run 0 reg delete "$key" /va
run 0 reg query "$key"
[ "$out" = "$key
$key\\Sub" ] || fail "delete /va did not leave the bare key with its subkey: $out"
run 0 reg query "$key\\Sub" /v N

# An option the command does not know, or a value that does not parse, changes nothing.
run 0 reg add "$key" /v Keep /d original
while IFS= read -r args; do
  # shellcheck disable=SC2086
  run 2 reg $args
  run 0 reg query "$key" /v Keep
  [ "$out" = "    Keep    REG_SZ    original" ] || fail "reg $args changed the value: $out"
  run 0 reg query "$key\\Sub"
done <<CASES
add $key /v Keep /d changed /f /x
add $key /v Keep /d changed /f /reg:64
add $key /v Keep /d changed /f --frobnicate
add $key /v Keep /ve /d changed /f
delete $key /v Keep /f /x
delete $key /f /reg:64
delete $key /v Keep /va /f
query $key /f Keep
export $key
CASES
run 2 reg add "$key" /v Keep /t REG_DWORD /d seven /f
expect "$out" "not a valid REG_DWORD number"
run 0 reg query "$key" /v Keep
[ "$out" = "    Keep    REG_SZ    original" ] || fail "a malformed number changed the value: $out"

# Replacing a value asks first; without an answer (no terminal) nothing changes.
run 1 reg add "$key" /v Keep /d changed
expect "$out" "exists. Replace it? (y/N)"
expect "$out" "was not replaced (/f replaces without asking)"
run 0 reg query "$key" /v Keep
[ "$out" = "    Keep    REG_SZ    original" ] || fail "an unanswered add replaced the value: $out"
echo n | "$pendrel" reg add "$key" /v Keep /d changed >/dev/null 2>&1 && fail "a declined add succeeded"
echo y | "$pendrel" reg add "$key" /v Keep /d asked >/dev/null 2>&1 || fail "a confirmed add failed"
run 0 reg query "$key" /v Keep
[ "$out" = "    Keep    REG_SZ    asked" ] || fail "a confirmed add did not replace the value: $out"

# Exporting onto an existing file asks first too; /y (or /f) replaces it without asking.
file=$sandbox/out.reg
echo "precious" >"$file"
run 1 reg export "$key" "$file"
expect "$out" "was not replaced (/y replaces without asking)"
[ "$(cat "$file")" = precious ] || fail "an unanswered export replaced the file"
echo y | "$pendrel" reg export "$key" "$file" >/dev/null 2>&1 || fail "a confirmed export failed"
grep -q '"Keep"="asked"' "$file" || fail "a confirmed export did not write the file: $(cat "$file")"
echo "precious" >"$file"
for force in /y /F -f; do
  run 0 reg export "$key" "$file" "$force"
  grep -q '"Keep"="asked"' "$file" || fail "export $force did not replace the file"
done
run 0 reg delete "$key" /f
run 0 reg import "$file"
run 0 reg query "$key" /v Keep

# --help on every command prints its usage and exits 0, touching nothing (the registry folder
# named is not even there); "help COMMAND" is the same.
rm -rf "$sandbox/registry" "$sandbox/root" "$sandbox/home"
while IFS='|' read -r args usage; do
  # shellcheck disable=SC2086
  run 0 $args
  [[ "$out" == "$usage"* ]] || fail "pendrel $args does not start with '$usage': $out"
done <<'CASES'
call --help|usage: pendrel call [--raw] CLASS
reg --help|usage: pendrel reg query|add|delete|export|import
reg query --help|usage: pendrel reg query KEY [/v NAME | /ve] [/s]
reg add /?|usage: pendrel reg add KEY
reg DELETE --help|usage: pendrel reg delete KEY
reg export HKCU x.reg --help|usage: pendrel reg export KEY FILE
regsvr --help|usage: pendrel regsvr [--unregister] [--user] MODULE
typelib --help|usage: pendrel typelib [--module PATH] [LIBID]
settings --help|usage: pendrel settings NAME
settings Cat.xml --help|usage: pendrel settings NAME
show --help|usage: pendrel show tovrin-options
show link-select --help|usage: pendrel show link-select CATALOGUE
help reg add|usage: pendrel reg add KEY
--help|usage: pendrel COMMAND [ARGUMENTS]
CASES
left=$(find "$sandbox" -mindepth 1 -not -path "$sandbox/out.reg")
[ -z "$left" ] || fail "--help created: $left"

version=$(sed -nE 's/^project\(Pendrel02 VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
run 0 --version
[ "$out" = "pendrel (Pendrel02) $version" ] || fail "--version printed: $out"
run 2 --frobnicate
expect "$out" "usage: pendrel COMMAND"
echo "pendrel options: all checks passed"
