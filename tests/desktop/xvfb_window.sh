#!/usr/bin/env bash
# The window program under a real X server at 1366x768 (a small laptop):
#  - the whole window is on the screen;
#  - screen readers (AT-SPI) find a name for every control the keyboard can
#    reach, and Tab moves the focus through all of them.
#   xvfb_window.sh PATH/TO/rodent PATH/TO/a11y_walk.py
# Exits 77 (skipped) when Xvfb or xdotool is missing; the screen-reader part
# is skipped alone when python3-pyatspi or the AT-SPI bus is missing.
set -uo pipefail
rodent=$1
walker=$2
source "$(dirname "$0")/xvfb_common.sh"
need_tools Xvfb xdotool
start_xvfb
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM LC_ALL LC_MESSAGES LANGUAGE
export LANG=en_US.UTF-8  # the screen-reader check presses controls by their English names

# The window of a started program, once it is mapped; empty after 10 s.
window_of_rodent() {
  local w=""
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --name '^Rodent$' 2>/dev/null | head -n1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}

failures=0
"$rodent" --emulate >"$work/out" 2>"$work/err" &
pids+=($!)
w=$(window_of_rodent)
if [ -z "$w" ]; then
  echo "FAIL: no window appeared"; cat "$work/err"; exit 1
fi
# Its place once laid out (a busy machine may take a while to get there).
for _ in $(seq 50); do
  eval "$(xdotool getwindowgeometry --shell "$w")"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1366 ] && [ $((Y + HEIGHT)) -le 768 ] && break
  sleep 0.1
done
echo "window at ${X},${Y}, ${WIDTH}x${HEIGHT} on a 1366x768 screen"
if [ "$X" -lt 0 ] || [ "$Y" -lt 0 ] || [ $((X + WIDTH)) -gt 1366 ] || [ $((Y + HEIGHT)) -gt 768 ]; then
  echo "FAIL: the window does not fit the screen"; failures=$((failures + 1))
fi
if [ "$HEIGHT" -lt 700 ]; then
  echo "FAIL: the window is smaller than it needs to be"; failures=$((failures + 1))
fi
kill "${pids[-1]}" 2>/dev/null
wait "${pids[-1]}" 2>/dev/null

# Screen readers, on an accessibility bus of its own.
launcher=""
for l in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$l" ] && launcher=$l && break
done
if [ -z "$launcher" ] || ! command -v dbus-run-session >/dev/null || ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  echo "screen-reader check skipped: AT-SPI or python3-pyatspi missing"
else
  rm -rf "$work/config" "$work/data"
  dbus-run-session -- bash -c '
    "$1" --launch-immediately & bus=$!
    sleep 1
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$2" --emulate >"$4/a11y.out" 2>&1 & app=$!
    for _ in $(seq 100); do xdotool search --onlyvisible --name "^Rodent\$" >/dev/null 2>&1 && break; sleep 0.1; done
    sleep 1
    /usr/bin/python3 "$3"; rc=$?
    kill $app; wait $app 2>/dev/null; kill $bus
    exit $rc' _ "$launcher" "$rodent" "$walker" "$work" 2>"$work/a11y.err"
  rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "FAIL: screen-reader check"; grep -v '^dbus-daemon' "$work/a11y.err" | tail -n 20; failures=$((failures + 1))
  fi
fi
[ "$failures" -eq 0 ] || exit 1
echo "the window fits, and every control the keyboard reaches has a name"
