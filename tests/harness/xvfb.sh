# Sourced by test scripts that need a real X server. start_xvfb SIZE starts Xvfb on a free display
# that Xvfb picks itself, exports DISPLAY, and leaves Qt to its X11 platform; stop_xvfb ends it.
# Under a sanitizer build, leak checking also learns what Qt's X11 platform keeps for the process.
# start_xvfb needs $work (a scratch folder the script owns); start_xvfb_sandbox makes one.

xvfb_pid=

start_xvfb() {
  local size=$1 display= fd
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/install-deps.sh)"; return 1; }
  exec {fd}<> <(:)
  # -noreset: by default the server resets when its last client leaves, and a client that
  # connects meanwhile is refused.
  Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    read -r -t 0.1 -u "$fd" display && break || true
  done
  [ -n "$display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
  export DISPLAY=:$display
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  if [ -n "${LSAN_OPTIONS:-}" ]; then
    local current
    current=$(sed -n 's/.*suppressions=\([^:]*\).*/\1/p' <<<"$LSAN_OPTIONS")
    cat ${current:+"$current"} "$(dirname "${BASH_SOURCE[0]}")/../links/qt_lsan.supp" >"$work/lsan.supp"
    export LSAN_OPTIONS="$LSAN_OPTIONS:suppressions=$work/lsan.supp"
  fi
}

stop_xvfb() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

# For a script that needs no other clean-up: makes the scratch folder $work, starts Xvfb at
# SIZE, keeps the registry and the folders in $work, and stops Xvfb and removes $work on exit.
start_xvfb_sandbox() {
  work=$(mktemp -d)
  trap 'stop_xvfb; rm -rf "$work"' EXIT
  start_xvfb "$1"
  export PENDREL_REGISTRY_DIR=$work/registry PENDREL_FOLDER_ROOT=$work/root
  mkdir -p "$PENDREL_REGISTRY_DIR" "$PENDREL_FOLDER_ROOT"
}

# Starts a private D-Bus session bus and the accessibility bus on it (at-spi2-core's launcher,
# which brings up the registry), exports the session's address and turns Qt's accessibility
# bridge on; stop_accessibility_bus ends them. Needs $work. Under the sanitizers, leak checking
# also learns the key event Qt's bridge keeps until the accessibility registry has seen it (the
# copy of the last key, released as the process ends, is never freed).
bus_pid= launcher_pid=

start_accessibility_bus() {
  local address= launcher=/usr/libexec/at-spi-bus-launcher
  [ -x "$launcher" ] || { echo "at-spi2-core is not installed (scripts/install-deps.sh)"; return 1; }
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  dbus-daemon --session --nofork --nopidfile --print-address=1 >"$work/bus.address" 2>"$work/bus.log" &
  bus_pid=$!
  for _ in $(seq 100); do
    address=$(head -n 1 "$work/bus.address" 2>/dev/null || true)
    [ -n "$address" ] && break
    sleep 0.1
  done
  [ -n "$address" ] || { echo "the session bus did not start"; cat "$work/bus.log"; return 1; }
  export DBUS_SESSION_BUS_ADDRESS=$address QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  "$launcher" --launch-immediately >"$work/at-spi.log" 2>&1 &
  launcher_pid=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      >/dev/null 2>&1 && break
    sleep 0.1
  done
  if [ -n "${LSAN_OPTIONS:-}" ]; then
    { cat "$work/lsan.supp" 2>/dev/null || true; echo "leak:libQt6Gui.so"; } >"$work/lsan-accessible.supp"
    export LSAN_OPTIONS="$LSAN_OPTIONS:suppressions=$work/lsan-accessible.supp"
  fi
}

stop_accessibility_bus() {
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null && wait "$launcher_pid" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null
  launcher_pid= bus_pid=
  return 0
}
