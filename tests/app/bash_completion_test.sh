#!/usr/bin/env bash
# rodentctl's bash completion: sourced into bash (alone, and under the
# bash-completion package when that is installed), asked for the completions
# of a few command lines, checked against what rodentctl --help lists, and
# installed by cmake where bash-completion looks for it.
#   bash_completion_test.sh COMPLETION_FILE RODENTCTL BUILD_DIR
set -uf -o pipefail
script=$1 rodentctl=$2 build=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The words the completion offers for `line` (the text before the cursor), sorted, on one line.
offered() { bash "$here/bash_offered.sh" "$1" "$script" "$2"; }

modes=(plain)
[ -f /usr/share/bash-completion/bash_completion ] && modes+=(package)

# The commands rodentctl --help lists: "  name ..." lines (groups such as
# "update check" give their first word).
help_commands=$("$rodentctl" --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' | sort -u | paste -sd" ")
[ -n "$help_commands" ] || fail "rodentctl --help lists no command"

mkdir -p "$work/files/sub" && touch "$work/files/fw-131.zip" "$work/files/notes.txt" "$work/files/game.xml"
# A rodentctl with a command the script does not know.
mkdir -p "$work/newer" && printf '#!/bin/sh\necho "commands:"\necho "  key         buttons"\necho "  list        mice"\n' \
  >"$work/newer/rodentctl" && chmod +x "$work/newer/rodentctl"
cd "$work/files"
for mode in "${modes[@]}"; do
  check() {
    local got
    got=$(offered "$mode" "$1")
    [ "$got" = "$2" ] || fail "$mode: '$1' offers '$got', not '$2'"
  }
  check "rodentctl " "$help_commands"
  # Named by its path, the program's own help adds what the script does not list.
  check "$rodentctl " "$help_commands"
  check "$work/newer/rodentctl k" "key"
  check "rodentctl s" "set show"
  check "rodentctl --tr" "--trace"
  check "rodentctl --emulate sh" "show"
  check "rodentctl --emulate my.scenario --trace s" "set show"
  check "rodentctl set " "dpi liftoff lights-off rate response sensor sleep stage wake"
  check "rodentctl set rate " "1000 125 2000 250 4000 500 8000"
  check "rodentctl set rate 500 l" "liftoff lights-off"
  check "rodentctl set sensor m" "motion-sync"
  check "rodentctl help s" "set show"
  check "rodentctl list --j" "--json"
  check "rodentctl set --type=2 wake " "off on"
  check "rodentctl set liftoff 2 --type=1 sleep 1" "1 10"
  check "rodentctl light " "reset set"
  check "rodentctl light --type=1 set " "breathing flow neon off steady wave"
  check "rodentctl light set steady b" "brightness="
  check "rodentctl light set steady colour=#FF0000 " "brightness= colour= colours= speed="
  check "rodentctl show --t" "--type="
  check "rodentctl diagnose --" "--help"
  check "rodentctl firmware " "check update"
  check "rodentctl update " "check download"
  check "rodentctl firmware update --" "--file --server --type= --unsigned"
  check "rodentctl update check --" "--server --type="
  check "rodentctl firmware update --file " "fw-131.zip sub"
  check "rodentctl profile " "app export import list rename select"
  check "rodentctl macro ex" "export export-all"
  check "rodentctl profile import " "game.xml sub"
  check "rodentctl macro export 3 " "game.xml sub"
done

# Installed where bash-completion looks for completions of rodentctl.
if cmake --install "$build" --prefix "$work/prefix" --component completion >"$work/install.log" 2>&1; then
  cmp -s "$script" "$work/prefix/share/bash-completion/completions/rodentctl" ||
    fail "not installed as share/bash-completion/completions/rodentctl"
else
  cat "$work/install.log"
  fail "cmake --install --component completion"
fi

[ "$failures" -eq 0 ] && echo "bash completion: all checks passed"
exit $((failures > 0))
