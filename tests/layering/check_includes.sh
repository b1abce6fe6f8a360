#!/usr/bin/env bash
# Keeps the layers pointing downward: platform <- base <- frame <- subsystems <- module, and the
# desktop companion module (desktop/) beside module/ at the top.
# Each folder may include only the layers below it; an include upward is listed and fails.
set -u
top=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$top" || exit 2
subsystems='util|arith|chem|support|links|dialogs'
status=0
check() {  # folder, pattern of folders it must not include
  local found
  found=$(grep -rnE "#include \"($2)/" "$1" --include='*.h' --include='*.cpp' 2>/dev/null)
  if [ -n "$found" ]; then
    echo "$1 includes a higher layer:"
    echo "$found"
    status=1
  fi
}
check platform "base|frame|$subsystems|module|desktop|tools|python"
check base "frame|$subsystems|module|desktop|tools|python"
check frame "$subsystems|module|desktop|tools|python"
for s in ${subsystems//|/ }; do
  [ -d "$s" ] && check "$s" "module|desktop|tools|python"
done
check module "desktop|tools|python"
check desktop "module|tools|python"
[ $status -eq 0 ] && echo "includes point downward only"
exit $status
