#!/usr/bin/env bash
# On a real X server (Xvfb, started here): the options dialog shown by a host through its X11
# window id is transient for that window and centred on it.
# Arguments: the pendrel tool, the module, the host program; optional: a file for a screenshot.
set -euo pipefail
tool=$1 module=$2 host=$3 screenshot=${4:-}
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/install-deps.sh)"; exit 1; }
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number, told by Xvfb itself.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 100); do
  read -r -t 0.1 -u "$fd" display && break || true
done
[ -n "$display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$display
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# Leak checking (sanitizer builds) also knows what Qt's X11 platform keeps for the process.
if [ -n "${LSAN_OPTIONS:-}" ]; then
  current=$(sed -n 's/.*suppressions=\([^:]*\).*/\1/p' <<<"$LSAN_OPTIONS")
  cat ${current:+"$current"} "$(dirname "$0")/qt_lsan.supp" >"$work/lsan.supp"
  export LSAN_OPTIONS="$LSAN_OPTIONS:suppressions=$work/lsan.supp"
fi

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
