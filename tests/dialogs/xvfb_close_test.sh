#!/usr/bin/env bash
# On a real X server (Xvfb, started here): CDSupport's Close sends a window of another process
# the window manager's delete request, and a Close of the id once that window is gone, or of 0,
# does nothing and succeeds.
# Arguments: the pendrel tool, the module, the window program.
set -euo pipefail
tool=$1 module=$2 window=$3
source "$(dirname "$0")/../harness/xvfb.sh"
work=$(mktemp -d)
window_pid=
cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb 800x600

export PENDREL_REGISTRY_DIR=$work/registry PENDREL_FOLDER_ROOT=$work/root
mkdir -p "$PENDREL_REGISTRY_DIR" "$PENDREL_FOLDER_ROOT"
"$tool" regsvr --user "$module" >/dev/null

"$window" >"$work/window.log" &
window_pid=$!
for _ in $(seq 100); do
  grep -q '^window ' "$work/window.log" && break
  sleep 0.1
done
id=$(sed -n 's/^window \(0x[0-9a-f]*\)$/\1/p' "$work/window.log")
[ -n "$id" ] || { echo "FAIL: the window did not come up"; exit 1; }

"$tool" call OruPendrel.CDSupport Close "i4:$((id))"
status=0
wait "$window_pid" || status=$?
window_pid=
grep -q '^delete request$' "$work/window.log" && [ $status -eq 0 ] ||
  { echo "FAIL: window $id got no delete request (status $status)"; cat "$work/window.log"; exit 1; }
echo "window $id got the delete request"

# The window is gone: the same id, and 0, are no failure.
"$tool" call OruPendrel.CDSupport Close "i4:$((id))"
"$tool" call OruPendrel.CDSupport Close i4:0
echo "Close of a dead id and of 0 did nothing"
