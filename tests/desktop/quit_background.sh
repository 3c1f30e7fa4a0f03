#!/usr/bin/env bash
# rodent --quit: with no Rodent running it says so and ends with status 1; it
# ends a Rodent that follows programs in the background (a desktop without a
# tray, a start with -hide and a profile that names a program), which said
# once that it runs on.
#   quit_background.sh PATH/TO/rodent PATH/TO/rodentctl
set -uo pipefail
rodent=$1 rodentctl=$2
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
  XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS  # no tray, no compositor
fail() {
  echo "FAIL: $*"
  [ -s "$work/log" ] && { echo "rodent's standard error:"; cat "$work/log"; }
  exit 1
}
# Up to 30 s for a condition (the program starts and ends in well under one).
wait_for() {
  local i
  for i in $(seq 300); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}

"$rodent" --quit >"$work/out" 2>"$work/err"
rc=$?
{ [ "$rc" -eq 1 ] && grep -q 'is not running' "$work/err"; } ||
  fail "--quit with no Rodent running: status $rc, standard error: $(cat "$work/err")"

"$rodentctl" --emulate profile app 2 some_game >/dev/null || fail "rodentctl could not give profile 2 a program"
"$rodent" --emulate -hide 2>"$work/log" &
pid=$!
settings=$XDG_CONFIG_HOME/Rodent/settings.conf
wait_for '[ -S "$XDG_RUNTIME_DIR/Rodent.sock" ] || ! kill -0 $pid 2>/dev/null' || fail "Rodent did not start"
kill -0 $pid 2>/dev/null || fail "Rodent ended by itself in the background"
grep -qx 'background_notice_shown=1' "$settings" || fail "Rodent did not say that it runs in the background"

"$rodent" --quit 2>"$work/err" || fail "--quit: status $?, standard error: $(cat "$work/err")"
wait_for '! kill -0 $pid 2>/dev/null' || fail "Rodent still runs 30 s after --quit"
wait $pid
rc=$?
pid=
[ "$rc" -eq 0 ] || fail "Rodent ended with status $rc"
echo "--quit ended the Rodent in the background; with none running it said so"
