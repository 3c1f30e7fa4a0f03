#!/usr/bin/env bash
# Profiles follow the window in front on X11: under Xvfb with a window manager
# that keeps _NET_ACTIVE_WINDOW, a profile that names xmessage becomes active
# (and is sent whole to the emulated mouse) when an xmessage window comes to the
# front, and the profile chosen before comes back when Rodent's window is left
# for a window of no rule.
#   front_window_follow.sh PATH/TO/rodent PATH/TO/rodentctl
set -uo pipefail
rodent=$1
rodentctl=$2
source "$(dirname "$0")/xvfb_common.sh"
need_tools Xvfb openbox xmessage xprop xdotool sqlite3
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run"
unset WAYLAND_DISPLAY WAYLAND_SOCKET QT_QPA_PLATFORM XDG_SESSION_TYPE

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
fail() { echo "FAIL: $*"; echo "--- rodent's standard error (last lines):"; tail -n 20 "$work/trace"; exit 1; }

start_xvfb
openbox >"$work/openbox.log" 2>&1 & pids+=($!)
# A loaded machine can take a while to start the window manager.
wait_for 300 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  { cat "$work/openbox.log"; fail "openbox did not start"; }

db="$work/data/Rodent Files/db/rodent_pro_wireless_data1.db"
active() { sqlite3 "$db" "SELECT profile FROM t_profile_data WHERE status = 1;" 2>/dev/null; }
key_tables() { grep -c 'hid write emu:2:2 \[33\]: 00 09 ' "$work/trace"; }

# The rule, stored before the window starts (it reads it with the model).
"$rodentctl" --emulate profile app 2 xmessage >/dev/null || fail "rodentctl profile app failed"
[ "$(active)" = 1 ] || fail "profile 1 is not the active one before the start"

"$rodent" --emulate --trace >/dev/null 2>"$work/trace" & pids+=($!)
rodent_pid=$!
wait_for 150 grep -q 'hid read  emu:2:2' "$work/trace" || fail "the window did not read the mouse"
# Rodent's window comes to the front first (the window manager gives it the focus).
wait_for 100 sh -c "[ \"\$(xdotool getactivewindow getwindowpid)\" = $rodent_pid ]" ||
  fail "Rodent's window did not come to the front"
sleep 1
before=$(key_tables)

xmessage "a program with a rule" & pids+=($!)
wait_for 100 sh -c "[ \"\$(sqlite3 \"$db\" 'SELECT profile FROM t_profile_data WHERE status = 1;')\" = 2 ]" ||
  fail "profile 2 did not become active with xmessage in front (active: $(active))"
wait_for 100 sh -c "[ \$(grep -c 'hid write emu:2:2 \[33\]: 00 09 ' \"$work/trace\") -gt $before ]" ||
  fail "the whole profile was not sent to the mouse"

# A window without a rule in front: back to the profile chosen before.
xmessage -name other "no rule" & other=$!  # WM_CLASS "other", "Xmessage": no rule names it
pids+=($other)
kill "${pids[3]}" 2>/dev/null  # the xmessage with the rule ends
wait_for 100 sh -c "[ \"\$(sqlite3 \"$db\" 'SELECT profile FROM t_profile_data WHERE status = 1;')\" = 1 ]" ||
  fail "profile 1 did not come back (active: $(active))"
echo "the profile followed the window in front and came back"
