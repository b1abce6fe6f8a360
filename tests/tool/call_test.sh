#!/usr/bin/env bash
# pendrel call: results holding NUL printed in full with --raw, and enumeration member names
# where a parameter is of that enumeration. Runs in a sandbox registry.
set -euo pipefail
pendrel=$1
module=$2
export PENDREL_REGISTRY_DIR=$(mktemp -d)
trap 'rm -rf "$PENDREL_REGISTRY_DIR"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
"$pendrel" regsvr "$module" >/dev/null

# --raw writes every code unit of a text, NUL included, wherever it stands among the words;
# without it a NUL is escaped.
hex() { od -An -tx1 | tr -d ' \n'; }
while IFS='|' read -r args bytes; do
  # shellcheck disable=SC2086
  got=$("$pendrel" call $args | hex)
  [ "$got" = "$bytes" ] || fail "pendrel call $args printed $got, not $bytes"
done <<'CASES'
--raw OruPendrel.Hash StringToHash 410042|537472696e67546f48617368203d204100420a
OruPendrel.Hash StringToHash 4100 --raw StringToHash 00|537472696e67546f48617368203d2041000a537472696e67546f48617368203d20000a
OruPendrel.Hash StringToHash 410042|537472696e67546f48617368203d20415c783030420a
CASES

# Enumeration members by name, in any letter case, beside their numbers; a member of another
# enumeration does not fit.
out=$("$pendrel" call OruPendrel.TovrinLink ActionToString tvaTopic ActionToString TVAHOME ActionToString i4:2)
[ "$out" = "ActionToString = Topic
ActionToString = Home
ActionToString = Structure" ] || fail "enumeration names: $out"
if out=$("$pendrel" call OruPendrel.TovrinLink ActionToString tvdTopic 2>&1); then fail "tvdTopic fitted ETovrinAction"; fi
grep -qF "the argument for Action (ETovrinAction) does not fit" <<<"$out" || fail "tvdTopic: $out"
# A mistake anywhere on the line calls nothing, the members before it included.
if out=$("$pendrel" call OruPendrel.TovrinLink ActionToString tvaTopic NoSuchMember 2>&1); then fail "a bad member ran"; fi
[[ "$out" != *"ActionToString ="* ]] || fail "a member before a mistake was called: $out"
echo "pendrel call: all checks passed"
