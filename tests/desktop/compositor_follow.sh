#!/usr/bin/env bash
# Profiles follow the window in front under the real compositor of KDE Plasma
# or GNOME, headless, on a private session bus: KWin (kwin_wayland --virtual)
# runs Rodent's KWin script, GNOME Shell (--headless) runs Rodent's extension.
# A profile rule names the app id of one of two client windows. Rodent's window
# is in front first (profile 1); the client of the rule comes to the front
# (profile 2 becomes active and is sent whole to the emulated mouse); the
# client of no rule comes to the front (profile 1 comes back); under KWin its
# scripting switches between the two as well; the client of no rule closes and
# the first client is in front again (profile 2).
# Where the compositor is missing or cannot start here, says why and is skipped.
#   compositor_follow.sh kwin|gnome PATH/TO/rodent PATH/TO/rodentctl PATH/TO/front_window_client DATA_FOLDER
set -uo pipefail
compositor=$1
rodent=$2
rodentctl=$3
client=$4
data=$5
skip() { echo "skipped: $*"; exit 77; }

case $compositor in
  kwin) program=kwin_wayland package=kwin-wayland ;;
  gnome) program=gnome-shell package=gnome-shell ;;
  *) echo "usage: compositor_follow.sh kwin|gnome ..."; exit 2 ;;
esac
command -v "$program" >/dev/null || skip "$program is not installed (package $package, scripts/deps installs it)"
for tool in dbus-run-session dbus-daemon dbus-update-activation-environment busctl sqlite3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps installs it)"
done
# Everything below runs on a session bus of its own.
if [ -z "${RODENT_PRIVATE_SESSION:-}" ]; then
  exec env RODENT_PRIVATE_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi

source "$(dirname "$0")/xvfb_common.sh"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
# The services the bus starts (dconf, the accessibility bus) use these folders too.
dbus-update-activation-environment XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR ||
  skip "the private session bus did not take the scratch folders"
unset DISPLAY WAYLAND_SOCKET XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
export WAYLAND_DISPLAY=wayland-rodent-test
log="$work/$program.log"

fail() {
  echo "FAIL: $*"
  echo "--- rodent's standard error (last lines):"; tail -n 20 "$work/trace" 2>/dev/null
  echo "--- $program (last lines):"; tail -n 20 "$log"
  if [ "$compositor" = gnome ]; then
    echo "--- the extension as GNOME Shell sees it:"
    busctl --user call org.gnome.Shell /org/gnome/Shell org.gnome.Shell.Extensions GetExtensionInfo s \
      rodent-front-window@rodent.github.io
  fi
  exit 1
}
on_bus() { busctl --user status "$1" >/dev/null 2>&1; }
# Whether the compositor still runs; else the test is skipped with its last words.
compositor_alive() {
  kill -0 "$compositor_pid" 2>/dev/null && return 0
  wait "$compositor_pid"
  skip "$program could not start here (it ended with status $?): $(grep -v '^\s*$' "$log" | tail -n 3 | tr '\n' ' ')"
}
# Waits up to $1 tenths of a second for the command after it, while the compositor runs.
wait_alive() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    compositor_alive
    sleep 0.1
  done
  return 1
}

if [ "$compositor" = kwin ]; then
  # Debian's kwin_wayland carries a file capability (cap_sys_resource) that a
  # container without it in its bounding set refuses to run; a copy has none.
  # Its name stays kwin_wayland: KWin's own Qt platform serves only that name.
  mkdir "$work/bin"
  cp "$(command -v kwin_wayland)" "$work/bin/kwin_wayland"
  # QPainter compositing: no GPU here, and no need for one.
  KWIN_COMPOSE=Q "$work/bin/kwin_wayland" --virtual --no-lockscreen --no-global-shortcuts --no-kactivities \
    --socket "$WAYLAND_DISPLAY" --width 1024 --height 768 >"$log" 2>&1 &
  compositor_pid=$!
  bus_name=org.kde.KWin
  source_name="KWin script"
else
  # GNOME Shell asks logind on the system bus: a private, empty one stands in.
  dbus-daemon --session --address="unix:path=$work/system_bus" --nofork --nopidfile >"$work/system_bus.log" 2>&1 &
  pids+=($!)
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus"
  # The extension in the user's folder, enabled before the Shell starts (GNOME
  # Shell 43 and 44 take the older module format, kept in legacy/).
  version=$(gnome-shell --version | grep -o '[0-9]\+' | head -n1)
  extension="$data/gnome-shell/rodent-front-window@rodent.github.io"
  [ "${version:-0}" -lt 45 ] && extension="$data/gnome-shell/legacy/rodent-front-window@rodent.github.io"
  mkdir -p "$XDG_DATA_HOME/gnome-shell/extensions"
  cp -r "$extension" "$XDG_DATA_HOME/gnome-shell/extensions/"
  gsettings set org.gnome.shell enabled-extensions "['rodent-front-window@rodent.github.io']"
  gsettings get org.gnome.shell enabled-extensions | grep -q rodent-front-window ||
    skip "the GNOME Shell extension could not be enabled through gsettings"
  gnome-shell --headless --wayland --no-x11 --virtual-monitor 1024x768 --wayland-display "$WAYLAND_DISPLAY" \
    >"$log" 2>&1 &
  compositor_pid=$!
  bus_name=org.gnome.Shell
  source_name="GNOME Shell extension"
fi
pids+=($compositor_pid)
wait_alive 300 sh -c "[ -S \"$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY\" ]" ||
  skip "$program did not open its Wayland socket within 30 s"
wait_alive 300 on_bus "$bus_name" || skip "$program did not take $bus_name on the session bus within 30 s"

db="$work/data/Rodent Files/db/rodent_pro_wireless_data1.db"
active() { sqlite3 "$db" "SELECT profile FROM t_profile_data WHERE status = 1;" 2>/dev/null; }
profile_sends() { grep -c 'hid write emu:2:2 \[33\]: 00 09 ' "$work/trace"; }
# Waits until profile $1 is active and was sent to the mouse once more than $2 times.
expect_profile() {
  local profile=$1 sends=$2 why=$3
  wait_alive 150 sh -c "[ \"\$(sqlite3 \"$db\" 'SELECT profile FROM t_profile_data WHERE status = 1;')\" = $profile ]" ||
    fail "profile $profile did not become active $why (active: $(active))"
  wait_alive 100 sh -c "[ \$(grep -c 'hid write emu:2:2 \[33\]: 00 09 ' \"$work/trace\") -gt $sends ]" ||
    fail "profile $profile was not sent to the mouse $why"
}

"$rodentctl" --emulate profile app 2 rodent-test-game >/dev/null || fail "rodentctl profile app failed"
[ "$(active)" = 1 ] || fail "profile 1 is not the active one before the start"

# Rodent starts as soon as the compositor is on the bus (GNOME Shell may still
# be starting: Rodent waits for its extension).
QT_QPA_PLATFORM=wayland "$rodent" --emulate --trace >/dev/null 2>"$work/trace" &
pids+=($!)
if [ "$compositor" = gnome ]; then
  # GNOME Shell opens its overview when it has started; windows come to the
  # front once it is closed, as when the user starts working.
  wait_alive 300 grep -q "GNOME Shell started" "$log" || skip "GNOME Shell did not finish starting within 30 s"
  busctl --user set-property org.gnome.Shell /org/gnome/Shell org.gnome.Shell OverviewActive b false ||
    fail "GNOME Shell's overview could not be closed"
fi
wait_alive 150 grep -q "told by the $source_name" "$work/trace" ||
  fail "Rodent did not take the $source_name as the source of the window in front"
wait_alive 150 grep -q 'hid read  emu:2:2' "$work/trace" || fail "the window did not read the mouse"

sends=$(profile_sends)
QT_QPA_PLATFORM=wayland "$client" rodent-test-game >"$work/game.log" 2>&1 &
pids+=($!)
expect_profile 2 "$sends" "with the window of the rule in front"

sends=$(profile_sends)
QT_QPA_PLATFORM=wayland "$client" rodent-test-other >"$work/other.log" 2>&1 &
other=$!
pids+=($other)
expect_profile 1 "$sends" "with a window of no rule in front"

if [ "$compositor" = kwin ]; then
  # Switched by KWin itself, as a click or Alt+Tab would: its scripting
  # activates the window of an app id.
  activations=0
  activate() {
    activations=$((activations + 1))
    local file="$work/activate$activations.js"
    echo "workspace.clientList().forEach(function (w) { if (w.desktopFileName === '$1') workspace.activeClient = w; });" \
      >"$file"
    busctl --user call org.kde.KWin /Scripting org.kde.kwin.Scripting loadScript ss "$file" "rodent-test-$activations" \
      >/dev/null && busctl --user call org.kde.KWin /Scripting org.kde.kwin.Scripting start >/dev/null ||
      fail "KWin did not run the script that activates $1"
  }
  sends=$(profile_sends)
  activate rodent-test-game
  expect_profile 2 "$sends" "with the window of the rule activated"
  sends=$(profile_sends)
  activate rodent-test-other
  expect_profile 1 "$sends" "with the window of no rule activated"
fi

sends=$(profile_sends)
kill "$other"
expect_profile 2 "$sends" "when the window of the rule came to the front again"
grep '^rodent: profiles follow' "$work/trace"
echo "under $program the profile followed the window in front and came back"
