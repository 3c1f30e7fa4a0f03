#!/usr/bin/env bash
# Runs the front-window bus tests on a private session bus of their own.
#   front_window_bus.sh PATH/TO/test_app_threads PATH/TO/rodentctl [PATH/TO/rodent]
set -uo pipefail
if ! command -v dbus-run-session >/dev/null; then
  echo "skipped: dbus-run-session is not installed (package dbus-daemon)"
  exit 77
fi
if ! command -v node >/dev/null; then
  echo "skipped: node is not installed: the KWin script and the extension cannot be run"
  exit 77
fi
export RODENT_PRIVATE_BUS=1 RODENTCTL_PROGRAM=$2
[ $# -ge 3 ] && export RODENT_PROGRAM=$3
unset DISPLAY
exec dbus-run-session -- "$1" --gtest_filter='FrontWindowBus.*'
