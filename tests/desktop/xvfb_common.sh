# Sourced by the desktop tests that run the window under Xvfb or a headless compositor.
#   need_tools TOOL...  skips the test (exit 77) unless every tool is installed
#   start_xvfb          an X server (1366x768, a small laptop) on a display
#                       number it picks itself; exports DISPLAY
# $work is a private folder (with a 0700 run/ folder) removed at exit, together
# with the processes whose ids are added to $pids.

need_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps installs it)"; exit 77; }
  done
}

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/run"

# -noreset: without it the server resets when its last client leaves, and a
# client connecting during the reset is refused.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
}
