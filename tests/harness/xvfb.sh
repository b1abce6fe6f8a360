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
