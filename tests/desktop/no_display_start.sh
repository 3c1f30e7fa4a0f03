#!/usr/bin/env bash
# A start of the window program without a usable display ends with one line
# on standard error and exit status 2, never with Qt's abort.
#   no_display_start.sh PATH/TO/rodent
set -uo pipefail
rodent=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
failures=0
check() {
  local what=$1; shift
  env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE -u DISPLAY \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run" \
    "$@" "$rodent" --emulate >"$work/out" 2>"$work/err"
  local rc=$?
  local lines
  lines=$(wc -l <"$work/err")
  if [ "$rc" -ne 2 ] || [ "$lines" -ne 1 ] || ! grep -q '^rodent: no usable display: ' "$work/err"; then
    echo "FAIL: $what: exit status $rc, standard error:"
    cat "$work/err"
    failures=$((failures + 1))
  fi
}
check "nothing set"
check "DISPLAY of a dead X server" DISPLAY=:9733
check "Wayland socket that nobody listens on" WAYLAND_DISPLAY=wayland-dead XDG_SESSION_TYPE=wayland
check "QT_QPA_PLATFORM=xcb and no X server" QT_QPA_PLATFORM=xcb DISPLAY=:9733
[ "$failures" -eq 0 ] || exit 1
echo "every start without a display ended with one line and status 2"
