#!/usr/bin/env bash
# The tool and the files it reads or writes: a registry store it may not write or that is
# damaged is named with its fault, a missing catalogue is reported, settings are read without
# creating folders, a malformed settings file is placed by line and column, and a deep tree
# prints in linear size. Runs in a sandbox registry and folders.
set -euo pipefail
pendrel=$(realpath "$1")
module=$(realpath "$2")
sandbox=$(mktemp -d)
chmod 755 "$sandbox"
trap 'rm -rf "$sandbox"' EXIT
export PENDREL_FOLDER_ROOT=$sandbox/root
fail() { echo "FAILED: $*" >&2; exit 1; }
expect() { grep -qF -- "$2" <<<"$1" || fail "expected '$2' in: $1"; }

# A damaged store: its file and the store's fault, not the status of the entry that failed.
registry=$sandbox/damaged
mkdir "$registry" && head -c 4096 /dev/urandom >"$registry/machine.db"
out=$(PENDREL_REGISTRY_DIR=$registry "$pendrel" regsvr "$module" 2>&1) && fail "registering into a damaged store succeeded"
expect "$out" "Error creating system registry entry: The registry store $registry/machine.db is not a valid database: file is not a database"
[[ "$out" != *"OLE error"* ]] || fail "the entry's status instead of the store's fault: $out"

# A machine hive this user may not write: said so, with --user suggested, which then works.
# As root, the check runs as nobody (root may write any file).
registry=$sandbox/readonly
mkdir "$registry"
PENDREL_REGISTRY_DIR=$registry "$pendrel" regsvr "$module" >/dev/null
rm -f "$registry"/user.db*
chmod 777 "$registry" && chmod 444 "$registry"/machine.db
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
out=$(cd / && PENDREL_REGISTRY_DIR=$registry "${as_user[@]}" "$pendrel" regsvr "$module" 2>&1) &&
  fail "registering into a read-only machine hive succeeded"
expect "$out" "Access to the registry store $registry/machine.db is denied."
expect "$out" "--user registers for the current user only"
(cd / && PENDREL_REGISTRY_DIR=$registry "${as_user[@]}" "$pendrel" regsvr --user "$module" >/dev/null) ||
  fail "--user did not register where the machine's hive is read-only"

export PENDREL_REGISTRY_DIR=$sandbox/registry
mkdir "$PENDREL_REGISTRY_DIR"
"$pendrel" regsvr "$module" >/dev/null

# Looking creates nothing: a missing catalogue (by path or plain name) is reported with status
# 1, and the settings of a name are read without making its folders.
while IFS='|' read -r args message; do
  set +e
  # shellcheck disable=SC2086
  out=$("$pendrel" $args 2>&1)
  status=$?
  set -e
  [ "$status" = 1 ] || fail "pendrel $args exited $status: $out"
  expect "$out" "$message"
done <<CASES
show link-select $sandbox/none/Links.ResourceLink|the catalogue $sandbox/none/Links.ResourceLink does not exist
show link-select Links.ResourceLink --png $sandbox/x.png|looked for $(dirname "$pendrel")/Links.ResourceLink, $PENDREL_FOLDER_ROOT/var/lib/Nelvoran/Links.ResourceLink
CASES
[ ! -e "$sandbox/x.png" ] || fail "a picture of a missing catalogue was drawn"
out=$("$pendrel" settings Cat.xml)
expect "$out" "not found        $PENDREL_FOLDER_ROOT/srv/Nelvoran/Cat.xml"
[ ! -e "$PENDREL_FOLDER_ROOT" ] || fail "looking made folders: $(find "$PENDREL_FOLDER_ROOT")"

# A malformed file is placed by line and column (characters, not bytes), in each encoding whose
# offsets count the file's bytes, with a byte order mark and without.
cases=$sandbox/cases
mkdir "$cases"
printf '<links>\n  <section id="a">\n    <item id="b"/>\n  </sectoin>\n</links>\n' >"$cases/utf8.xml"
printf '\xef\xbb\xbf<links>\n <item id="\xc3\xa9\xc3\xa9"></x>\n</links>' >"$cases/bom.xml"
printf '<?xml version="1.0" encoding="windows-1252"?>\n<links><item id="\xe9\xe9"></x></links>' >"$cases/western.xml"
while IFS='|' read -r file place; do
  out=$("$pendrel" settings --files "$cases/$file")
  expect "$out" "skipped          $cases/$file: not well-formed XML: Start-end tags mismatch at $place"
done <<'CASES'
utf8.xml|line 4, column 5 (offset
bom.xml|line 2, column 18 (offset
western.xml|line 2, column 24 (offset
CASES

# A deep tree: beyond 32 levels the indent stays and the level is written as a number, so the
# output grows linearly with the depth (an indent of twice the depth made it quadratic).
depth=20000
python3 -c "import sys; n = int(sys.argv[1]); open(sys.argv[2], 'w').write(
  '<links>' + '<section id=\"s\">' * n + '<item id=\"leaf\"/>' + '</section>' * n + '</links>')" "$depth" "$cases/deep.xml"
"$pendrel" settings --files "$cases/deep.xml" >"$sandbox/deep.out"
size=$(stat -c %s "$sandbox/deep.out")
[ "$size" -lt $((depth * 120)) ] || fail "a tree $depth deep printed $size bytes"
expect "$(tail -n 1 "$sandbox/deep.out")" "$(printf '%64s')[$((depth + 1))] item \"leaf\": id=\"leaf\""
expect "$(sed -n '34p' "$sandbox/deep.out")" "$(printf '%62s')section \"s\""
echo "pendrel files: all checks passed"
