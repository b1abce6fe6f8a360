#!/usr/bin/env bash
# On a real X server (Xvfb) with a private session bus and the accessibility bus: each dialog,
# shown by the pendrel tool, is read from outside through AT-SPI as a screen reader reads it.
# Every button, edit box, list, tree and drop-down must have a name and a description, the
# focus must start where the dialog's design puts it, Tab and Shift+Tab must go round the
# controls in the designed order one control a press (xdotool), Escape must close the dialog,
# and the tool must then exit with status 0.
# Arguments: the pendrel tool, the module. Exits 77 (skipped) when a program it needs is missing.
set -euo pipefail
tool=$1 module=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../harness/xvfb.sh"

for program in Xvfb xdotool dbus-daemon dbus-send; do
  command -v "$program" >/dev/null ||
    { echo "SKIP: $program is not installed (scripts/install-deps.sh installs it)"; exit 77; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] ||
  { echo "SKIP: the accessibility bus (at-spi2-core) is not installed (scripts/install-deps.sh)"; exit 77; }
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  { echo "SKIP: Python's Atspi binding (python3-gi, gir1.2-atspi-2.0) is not installed (scripts/install-deps.sh)"; exit 77; }

work=$(mktemp -d)
trap 'stop_accessibility_bus; stop_xvfb; rm -rf "$work"' EXIT
start_xvfb 1024x768
export PENDREL_REGISTRY_DIR=$work/registry PENDREL_FOLDER_ROOT=$work/root
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
mkdir -p "$PENDREL_REGISTRY_DIR" "$PENDREL_FOLDER_ROOT" "$XDG_CONFIG_HOME"
start_accessibility_bus

"$tool" regsvr --user "$module" >/dev/null
# A custom Tovrin provider, chosen: the options dialog's address box is then enabled.
"$tool" reg add 'HKCU\Software\Nelvoran\Corvel Tovrin Manual\Provider' -v Custom \
  -d 'Custom provider,"http://intranet/tovrin"' -f >/dev/null
"$tool" reg add 'HKCU\Software\Nelvoran\Corvel Tovrin Manual' -v Provider.Current -d Custom -f >/dev/null
# The first node of the tree is a link that can be started, so Start is a stop of the tab order.
catalogue=$work/links.xml
cat >"$catalogue" <<'XML'
<ResourceLinks><section id="*">
  <item id="calc" title="Calculator" type="exec" data="calculator"/>
  <section id="docs" title="Documents"><item id="web" title="Web site" type="exec:url" data="http://example.org"/></section>
</section></ResourceLinks>
XML

failures=0
# Runs one case: its name, the window title (a regular expression), the walker's steps as one
# word each, then "--" and the host command.
check() {
  local name=$1 title=$2 steps=() status=0 walked=0 pid started=$SECONDS
  shift 2
  while [ "$1" != -- ]; do steps+=("$1"); shift; done
  shift
  "$@" >"$work/host.out" 2>"$work/host.err" &
  pid=$!
  timeout 120 /usr/bin/python3 "$here/accessible_walk.py" "$title" "${steps[@]}" >"$work/walk.out" 2>&1 ||
    walked=$?
  # Escape was the last step: the host must end by itself, with status 0.
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: $name: the host is still running after its dialog was closed" >>"$work/walk.out"
    kill -9 "$pid" 2>/dev/null || true
  fi
  wait "$pid" || status=$?
  if [ $walked -eq 0 ] && [ $status -eq 0 ] && ! grep -q '^FAIL' "$work/walk.out"; then
    echo "ok: $name ($((SECONDS - started)) s)"
    sed 's/^/    /' "$work/walk.out"
  else
    echo "FAIL: $name: walker status $walked, host exit status $status"
    sed 's/^/    /' "$work/walk.out"
    sed 's/^/    host: /' "$work/host.out" "$work/host.err" | tail -40
    failures=$((failures + 1))
  fi
}

check "link selection dialog" '^Resources$' \
  named 'cycle=Resources|Start|Close|Options...|Filter' \
  key=alt+f focus=Filter type=calc key=Tab 'focus=Resources ranked by the filter' named \
  key=Tab focus=Start key=shift+Tab 'focus=Resources ranked by the filter' key=shift+Tab focus=Filter \
  key=Escape -- "$tool" show link-select "$catalogue"
check "Tovrin Manual options dialog" '^Tovrin Manual Options$' \
  named 'cycle=Tovrin Manual source:|Custom source URL:|OK|Cancel' key=Escape -- \
  "$tool" call OruPendrel.TovrinLink CustomiseDialog i4:0
check "about box with the three addresses" '^About ' \
  named 'cycle=OK|Information|System Info...|Tech Support...|Training...|http://example.org/site' key=Escape -- \
  "$tool" call OruPendrel.CDSupport About i4:0 i4:0 \
  'u16:SupportURL=http://example.org/support\rWebSiteURL=http://example.org/site\rTrainingURL=http://example.org/training'
check "find-file test dialog" '^Test FindFile codes$' \
  named 'cycle=Folder tokens' key=Escape -- "$tool" call OruPendrel.CDSupport TestDlg1 i4:0 i4:1
[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
