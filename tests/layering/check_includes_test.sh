#!/usr/bin/env bash
# Feeds the layering check a copy of the house with one include added at a time: it must pass
# the copy as it is and with an include its table allows, and fail an include sideways between
# subsystems, an include upward and a folder of code without a row.
set -u
top=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
check="$top/tests/layering/check_includes.sh"
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
(cd "$top" && find . -path './build*' -prune -o \( -name '*.h' -o -name '*.cpp' \) -print | tar -cf - -T -) |
  tar -xf - -C "$copy"

failures=0
# expect (pass|fail), the file to add, the include it holds, what the case is
run() {
  local expect=$1 file=$2 include=$3 what=$4 out rc
  if [ -n "$file" ]; then
    mkdir -p "$copy/$(dirname "$file")"
    printf '#include "%s"\n' "$include" >"$copy/$file"
  fi
  out=$("$check" "$copy" 2>&1)
  rc=$?
  [ -n "$file" ] && rm -f "$copy/$file"
  if { [ "$expect" = pass ] && [ $rc -ne 0 ]; } || { [ "$expect" = fail ] && [ $rc -eq 0 ]; }; then
    echo "FAIL ($what): expected $expect, the check exited $rc:"
    echo "$out"
    failures=$((failures + 1))
  elif [ "$expect" = fail ] && ! grep -qE "^${file%%/*}( |/)" <<<"$out"; then
    echo "FAIL ($what): the check failed without naming ${file%%/*}:"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok ($what)"
  fi
}

run pass '' '' 'the house as it is'
run pass links/probe.cpp support/launch.h 'links on support, which it builds on'
run pass dialogs/ui/probe.h gui/ui/application.h 'a form on the shared room for dialogs'
run pass chem/probe.cpp arith/messages.h 'chem on arith, which it builds on'
run fail links/probe.cpp dialogs/cd_support_rules.h 'links sideways to dialogs'
run fail dialogs/ui/probe.h links/ui/link_icons.h 'a dialogs form sideways to a links form'
run fail arith/probe.cpp util/path_text.h 'arith sideways to util, which it does not build on'
run fail support/probe.h frame/com_object.h 'support on the frame, which it does not build on'
run fail gui/probe.cpp links/catalogue.h 'the shared room up to a subsystem'
run fail frame/probe.cpp module/module.h 'the frame up to the module'
run fail desktop/probe.cpp module/module.h 'the desktop companion across to the module'
run fail newroom/probe.cpp base/errors.h 'a folder of code without a row'

[ $failures -eq 0 ] && echo "the layering check passes the house and fails every include it must"
exit $((failures > 0))
