#!/usr/bin/env bash
# On a real X server (Xvfb, started here): a host that showed a message box and a file dialog,
# both answered with key presses (xdotool), prints its answers and exits with status 0. Hosts:
# the pendrel tool, a C++ program (the library makes the QApplication and the module is
# unloaded before exit; or the host makes its own QApplication) and a Python script. Each runs
# once without a session bus, and once in a private D-Bus session with the accessibility bus,
# Qt's accessibility bridge on and a stand-in for a screen reader listening, as on a desktop
# where assistive technology runs; there every other dialog closed with Escape must let its
# process exit cleanly too.
# Arguments: the pendrel tool, the module, the C++ host, the Python interpreter, the Python host
# (empty: a build without the binding).
# Exits 77 (skipped) when a program it needs is not installed.
set -euo pipefail
tool=$1 module=$2 host=$3 python=$4 python_host=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../harness/xvfb.sh"

for program in Xvfb xdotool dbus-run-session; do
  command -v "$program" >/dev/null ||
    { echo "SKIP: $program is not installed (scripts/install-deps.sh installs it)"; exit 77; }
done
[ -f /usr/share/dbus-1/services/org.a11y.Bus.service ] ||
  { echo "SKIP: the accessibility bus (at-spi2-core) is not installed (scripts/install-deps.sh installs it)"; exit 77; }
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  { echo "SKIP: Python's Atspi binding (python3-gi, gir1.2-atspi-2.0) is not installed (scripts/install-deps.sh)"; exit 77; }

start_xvfb_sandbox 1024x768
# Qt's settings (the file dialog's history) and the accessibility bus's socket stay in here.
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$work/docs"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$tool" regsvr --user "$module" >/dev/null
# No system information program on the hosts' PATH: the about box's System Info button then
# shows its message box.
mkdir "$work/no-programs"
file=$work/docs/plant.dat
: >"$file"
catalogue=$work/links.xml
echo '<ResourceLinks><section id="*"><section id="Docs" title="Documents">'\
'<item id="web" title="Web site" type="exec:url" data="http://example.org"/></section></section></ResourceLinks>' \
  >"$catalogue"
# Without a session bus, unless a case makes one: none is started on demand either.
export DBUS_SESSION_BUS_ADDRESS=disabled:
unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON

# The visible top-level windows whose title matches $1, one id a line.
windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

# Waits (up to 20 s) until `$@` succeeds.
wait_until() {
  for _ in $(seq 200); do
    "$@" >/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Prints the first visible window titled like $1 that is not among the ids $2.
new_window() {
  local id
  for id in $(windows "$1"); do
    [[ " $2 " == *" $id "* ]] || { echo "$id"; return 0; }
  done
  return 1
}
gone() { ! windows "$1" | grep -qx "$2"; }

# Waits for a window titled like $1 that is not among the ids $2 and prints its id.
comes_up() {
  wait_until new_window "$1" "$2" || { echo "FAIL: no window \"$1\" came up" >&2; return 1; }
  sleep 0.3  # shown and given the keyboard
  new_window "$1" "$2"
}

# Gives window $1 the keyboard, presses $2 on it and waits until it is gone (or, with a third
# argument, until a window titled like it comes up).
press() {
  local id=$1 key=$2
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key --clearmodifiers "$key"
  if [ $# -gt 2 ]; then
    wait_until new_window "$3" "$id" || { echo "FAIL: $key on window $id brought up no \"$3\""; return 1; }
  else
    wait_until gone . "$id" || { echo "FAIL: window $id is still there after $key"; return 1; }
  fi
}

# What the user does. about: the about box, its System Info button, the message box saying
# there is no such program (Return), the about box closed with Escape. open: the open dialog,
# its file name filled in, confirmed with Return. escape:TITLE: that dialog closed with Escape.
act() {
  local about box dialog
  case $1 in
    about)
      about=$(comes_up '^About ' '') || return 1
      press "$about" alt+s '^About ' || return 1
      box=$(new_window '^About ' "$about")
      echo "message box $box over the about box $about"
      press "$box" Return && press "$about" Escape
      ;;
    open)
      dialog=$(comes_up '^Open a data file$' '') || return 1
      press "$dialog" Return && echo "open dialog $dialog confirmed"
      ;;
    escape:*)
      dialog=$(comes_up "^${1#escape:}\$" '') || return 1
      press "$dialog" Escape && echo "\"${1#escape:}\" $dialog closed"
      ;;
  esac
}

# Runs the host `${@:3}` in the background with the user acting out $2 (steps separated by
# commas); with $1 = accessible, the stand-in for a screen reader listens meanwhile (run it
# inside the D-Bus session). Prints the user's steps and the host's output; the status is the
# host's. A host left waiting by a failed step is ended, so the test fails rather than hangs.
run_host() {
  local mode=$1 steps=$2 status=0 listener= pid step
  shift 2
  if [ "$mode" = accessible ]; then
    /usr/bin/python3 "$here/assistive_listener.py" >"$work/listener.out" 2>&1 &
    listener=$!
    wait_until grep -q '^listening' "$work/listener.out" || echo "FAIL: the assistive listener did not start"
  fi
  PATH=$work/no-programs "$@" >"$work/host.out" 2>"$work/host.err" &
  pid=$!
  IFS=, read -ra steps <<<"$steps"
  (for step in "${steps[@]}"; do act "$step" || exit 1; done) >"$work/user.out" 2>&1 || kill "$pid" 2>/dev/null
  wait_until sh -c "! kill -0 $pid 2>/dev/null" || kill -9 "$pid" 2>/dev/null
  wait "$pid" || status=$?
  if [ -n "$listener" ]; then
    kill "$listener" 2>/dev/null
    wait "$listener" 2>/dev/null || true
    if grep -q '^event' "$work/listener.out"; then
      echo "the assistive listener followed $(grep -c '^event' "$work/listener.out") events"
    else
      echo "FAIL: the assistive listener saw no event"
      cat "$work/listener.out"
    fi
  fi
  cat "$work/user.out" "$work/host.out"
  return $status
}
export -f run_host act press comes_up gone new_window wait_until windows
export work here

failures=0
# Runs one case: its name, the mode (plain or accessible), the user's steps, the text the
# output must hold, and the host command.
check() {
  local name=$1 mode=$2 steps=$3 expect=$4 status=0 output started=$SECONDS
  shift 4
  if [ "$mode" = accessible ]; then
    output=$(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LSAN_OPTIONS=$accessible_lsan_options dbus-run-session -- \
      bash -c 'run_host "$@"' run_host "$mode" "$steps" "$@" 2>"$work/session.err") || status=$?
  else
    output=$(run_host "$mode" "$steps" "$@") || status=$?
  fi
  if [ $status -eq 0 ] && grep -qF -- "$expect" <<<"$output" && ! grep -q '^FAIL' <<<"$output"; then
    echo "ok: $name ($mode): exit status 0 ($((SECONDS - started)) s)"
  else
    echo "FAIL: $name ($mode): exit status $status; the output should hold \"$expect\""
    sed 's/^/    /' <<<"$output"
    sed 's/^/    stderr: /' "$work/host.err" | tail -40
    failures=$((failures + 1))
  fi
}

filter='Data files (*.dat)|*.dat'
# Qt's accessibility bridge keeps a copy of each key event until the accessibility registry has
# seen it, and the copy of the last key, released as the process ends, is never freed. Qt has
# no frame pointers, so the allocation's stack ends in its library.
accessible_lsan_options=${LSAN_OPTIONS:-}
if [ -n "${LSAN_OPTIONS:-}" ]; then
  { cat "$work/lsan.supp" 2>/dev/null || true; echo "leak:libQt6Gui.so"; } >"$work/lsan-accessible.supp"
  accessible_lsan_options="$LSAN_OPTIONS:suppressions=$work/lsan-accessible.supp"
fi
python_command=("$python")
# Under the sanitizers the interpreter, which is not instrumented, loads their runtime first.
[ -z "${PYTHON_HOST_PRELOAD:-}" ] || python_command=(/usr/bin/env "LD_PRELOAD=$PYTHON_HOST_PRELOAD"
  "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0:verify_asan_link_order=0" "$python")
for mode in plain accessible; do
  check "pendrel call About, message box" $mode about "message box" \
    "$tool" call OruPendrel.CDSupport About i4:0 i4:0 str:
  check "pendrel call Open" $mode open "Open = $file" \
    "$tool" call OruPendrel.CDSupport Open i4:0 "str:Open a data file" "str:$file" "str:$filter"
  check "C++ host, the library's application, module unloaded" $mode "about,open" "chosen: $file" \
    "$host" --unload "$file"
  check "C++ host with its own application" $mode "about,open" "chosen: $file" "$host" --qt-app "$file"
  if [ -n "$python_host" ]; then
    check "Python host" $mode "about,open" "chosen: $file" "${python_command[@]}" "$python_host" "$file"
  else
    echo "skipped: Python host ($mode): the build has no Python binding"
  fi
done
# The other dialogs, each closed with Escape while the screen reader listens.
check "pendrel call About, Escape" accessible "escape:About.*" "closed" \
  "$tool" call OruPendrel.CDSupport About i4:0 i4:0 str:
check "pendrel call TestDlg1" accessible "escape:Test FindFile codes" "closed" \
  "$tool" call OruPendrel.CDSupport TestDlg1 i4:0 i4:1
check "pendrel call TovrinLink CustomiseDialog" accessible "escape:Tovrin Manual Options" "closed" \
  "$tool" call OruPendrel.TovrinLink CustomiseDialog i4:0
check "pendrel show link-select" accessible "escape:Resources" "closed" "$tool" show link-select "$catalogue"
[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
