#!/usr/bin/env bash
# On a real X server (Xvfb, started here): the options dialog shown by a host through its X11
# window id is transient for that window and centred on it.
# Arguments: the pendrel tool, the module, the host program; optional: a file for a screenshot.
set -euo pipefail
tool=$1 module=$2 host=$3 screenshot=${4:-}
source "$(dirname "$0")/../harness/xvfb.sh"
work=$(mktemp -d)
cleanup() {
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb 1024x768

export PENDREL_REGISTRY_DIR=$work/registry PENDREL_FOLDER_ROOT=$work/root
mkdir -p "$PENDREL_REGISTRY_DIR" "$PENDREL_FOLDER_ROOT"
"$tool" regsvr --user "$module" >/dev/null
"$tool" reg add 'HKCU\Software\Nelvoran\Corvel Tovrin Manual\Provider' -v Main -d 'Main provider,http://main/{2}' >/dev/null

OWNER_HOST_SCREENSHOT=${screenshot} "$host" | tee "$work/host.log"
host_id=$(sed -n 's/^host window \(0x[0-9a-f]*\)$/\1/p' "$work/host.log")
# xprop's own reading of the hint names the host window.
grep -q "WM_TRANSIENT_FOR(WINDOW): window id # $host_id\$" "$work/host.log" ||
  { echo "FAIL: xprop does not show the host $host_id as WM_TRANSIENT_FOR"; exit 1; }
echo "xprop: WM_TRANSIENT_FOR names the host window $host_id"
