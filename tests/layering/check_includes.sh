#!/usr/bin/env bash
# Keeps the layers apart: each folder of the house may include only the folders its row of the
# table names (and itself). An include of any other folder, upward or sideways, is listed and
# fails, and so does a folder of code that has no row.
#
# The subsystems' rows follow what each subsystem is built on; under them all lie the runtime
# (platform), the errors (base) and the frame, and the shared room for dialogs (gui) under the
# two subsystems that show windows. The module, the desktop companion and the tool stand on
# everything below them and never on each other. tests/, bench/, fuzz/ and examples/ stand
# beside the house and are not checked.
set -u
top=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$top" || exit 2

subsystems='util arith chem support links dialogs'
below_top="platform base frame gui $subsystems"
declare -A may_include=(
  [platform]=''
  [base]='platform'
  [frame]='platform base'
  [gui]='platform base'
  [support]='platform base'
  [util]='platform base frame support'
  [arith]='platform base frame'
  [chem]='platform base frame arith'
  [links]='platform base frame gui util support'
  [dialogs]='platform base frame gui util support'
  [module]="$below_top"
  [desktop]="$below_top"
  [tools]="$below_top"
  [python]='platform base'
)
beside='tests bench fuzz examples docs cmake packaging scripts'

status=0
for dir in */; do
  folder=${dir%/}
  case " $beside " in *" $folder "*) continue ;; esac
  [[ $folder == build* ]] && continue
  if [ -z "${may_include[$folder]+row}" ]; then
    if [ -n "$(find "$folder" \( -name '*.h' -o -name '*.cpp' \) -print -quit)" ]; then
      echo "$folder has no row in the layer table of $0"
      status=1
    fi
    continue
  fi
  allowed=" $folder ${may_include[$folder]} "
  # Every include that names a folder of the table; the others (Qt, the runtime's pendrel/,
  # a folder's own relative includes) are not layers.
  while IFS= read -r hit; do
    [[ $hit =~ include\ \"([a-z_]+)/ ]] || continue
    target=${BASH_REMATCH[1]}
    [ -n "${may_include[$target]+row}" ] || continue
    case "$allowed" in *" $target "*) continue ;; esac
    echo "$folder may not include $target/: $hit"
    status=1
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include "[a-z_]+/' "$folder" --include='*.h' --include='*.cpp' 2>/dev/null)
done
[ $status -eq 0 ] && echo "every include keeps to the layer table"
exit $status
