#!/usr/bin/env bash
# rodentctl's completion for SHELL (bash, zsh or fish), asked for the words it
# offers on command lines and held to what this rodentctl's help lists: every
# command, global option, action (the "  COMMAND ACTION" lines of --help and of
# help COMMAND) and button function of help key; then the numbers the emulated
# mice list for profiles and buttons, setting values, light modes and files.
#   completion_test.sh SHELL COMPLETION_FOLDER RODENTCTL
set -uf -o pipefail
shell=$1 folder=$(realpath "$2") rodentctl=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $shell: $*"; failures=$((failures + 1)); }

# A scratch user for the emulated mice; "rodentctl" on a line is this one.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
PATH="$(cd "$(dirname "$rodentctl")" && pwd):$PATH"
export PATH

# Prints the offered words for each line, one sorted line each.
offered_all() {
  case $shell in
    bash)
      local mode=plain
      [ -f /usr/share/bash-completion/bash_completion ] && mode=package
      bash "$here/bash_offered.sh" "$mode" "$folder/rodentctl" "$@"
      ;;
    zsh) zsh "$here/zsh_offered.zsh" "$folder" "$@" ;;
    fish)
      fish --no-config -c '
        set -p fish_complete_path $argv[1]
        for line in $argv[2..]
          set -l words (complete -C"$line" | string replace -r "\t.*" "" | sort -u)
          echo "$words"
        end' "$folder" "$@"
      ;;
    *) echo "unknown shell $shell" >&2; exit 2 ;;
  esac
}

# The checks: a line, "=" (exactly these words) or ">=" (at least these), the
# words. Folders may end in "/" and words in "=" or not, as each shell shows them.
lines=() kinds=() wants=()
expect() { lines+=("$1"); kinds+=("$2"); wants+=("$3"); }
normal() { tr ' ' '\n' <<<"$1" | sed -e 's|/$||' -e 's|=$||' | grep -v '^$' | sort -u | paste -sd' '; }

help=$("$rodentctl" --help)
commands=$(sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$help" | sort -u | paste -sd' ')
[ -n "$commands" ] || fail "rodentctl --help lists no command"
global_options=$(sed '/^commands:/,$d' <<<"$help" | grep -o -- '--[a-z][a-z-]*' | sort -u | paste -sd' ')
[ -n "$global_options" ] || fail "rodentctl --help lists no option"

expect "rodentctl " = "$commands"
expect "$rodentctl " = "$commands"
expect "rodentctl help " = "$commands"
expect "rodentctl --" ">=" "$global_options --help --version"
for c in $commands; do
  actions=$({ printf '%s\n' "$help"; "$rodentctl" help "$c" 2>/dev/null; } |
    sed -n "s/^  *$c \\([a-z][a-z-]*\\)\\b.*/\\1/p" | sort -u | paste -sd' ')
  [ -n "$actions" ] && expect "rodentctl $c " ">=" "$actions"
done

# key set N FUNCTION: the families of help key ("mouse:left|middle|..."), the
# words of a closed family, and the functions without a family (disable, default).
key_help=$("$rodentctl" help key)
# A family's word follows its colon at once ("examples: ..." is no family).
families=$(grep -oE '^ +[a-z]+:[^ ]' <<<"$key_help" | sed 's/.$//' | tr -d ' ' | sort -u | paste -sd' ')
# The functions without a family stand where the families do: "disable  ...".
indent=$(grep -oE '^ +[a-z]+:[^ ]' <<<"$key_help" | head -1 | sed 's/[a-z:]*.$//')
plain_functions=$(sed -nE "s/^$indent([a-z]+)  .*/\\1/p" <<<"$key_help" | sort -u | paste -sd' ')
closed=$(grep -oE '^ +[a-z]+:[a-z-]+(\|[a-z-]+)+ *$' <<<"$key_help" |
  awk -F: '{ gsub(/ /, ""); n = split($2, v, "|"); for (i = 1; i <= n; i++) print $1 ":" v[i] }' | sort -u)
[ -n "$families" ] && [ -n "$closed" ] || fail "rodentctl help key lists no function family"
if [ "$shell" = fish ]; then
  # fish offers every word of a closed family and the prefix of an open one.
  open=$(for f in $families; do grep -q "^$f" <<<"$closed" || echo "$f"; done | paste -sd' ')
  expect "rodentctl key set 2 " = "$(paste -sd' ' <<<"$closed") $open $plain_functions"
else
  expect "rodentctl key set 2 " = "$families $plain_functions"
fi
if [ "$shell" != bash ]; then
  media=$(grep '^media:' <<<"$closed" | paste -sd' ')
  expect "rodentctl key set 2 media:" = "$media"
fi

# Numbers the emulated mice list, asked for when the line names them.
ids() { "$rodentctl" "$@" | sed -n 's/^[* ]\{0,1\} *\([0-9][0-9]*\)  .*/\1/p' | paste -sd' '; }
expect "rodentctl --emulate profile select " = "$(ids --emulate profile list)"
expect "rodentctl --emulate profile rename " = "$(ids --emulate profile list)"
expect "rodentctl --emulate key set " = "$(ids --emulate key list)"
expect "rodentctl --emulate --type=2 key set " = "$(ids --emulate --type=2 key list)"

expect "rodentctl s" = "set show"
expect "rodentctl --emulate sh" = "show"
expect "rodentctl --emulate my.scenario --trace s" = "set show"
expect "rodentctl --type 2 s" = "set show"
expect "rodentctl set " = "dpi liftoff lights-off rate response sensor sleep stage wake"
expect "rodentctl set rate " = "1000 125 2000 250 4000 500 8000"
expect "rodentctl set rate 500 l" = "liftoff lights-off"
expect "rodentctl set --type=2 wake " = "off on"
expect "rodentctl set liftoff 2 --type=1 sleep 1" = "1 10"
expect "rodentctl light " = "reset set"
expect "rodentctl light --type=1 set " = "breathing flow neon off steady wave"
expect "rodentctl light set steady b" = "brightness="
expect "rodentctl macro ex" = "export export-all"
expect "rodentctl firmware update --" ">=" "--file --server"
expect "rodentctl update check --" ">=" "--server"
expect "rodentctl profile import " = "game.xml sub/"
expect "rodentctl macro export 3 " = "game.xml sub/"
expect "rodentctl firmware update --file " = "fw-131.zip sub/"
# A rodentctl with a command this completion does not know offers it too.
expect "$work/newer/rodentctl k" = "key"

mkdir -p "$work/files/sub" && touch "$work/files/fw-131.zip" "$work/files/notes.txt" "$work/files/game.xml"
mkdir -p "$work/newer" && printf '#!/bin/sh\necho "commands:"\necho "  key         buttons"\necho "  list        mice"\n' \
  >"$work/newer/rodentctl" && chmod +x "$work/newer/rodentctl"
cd "$work/files" || exit 2

mapfile -t got < <(offered_all "${lines[@]}")
[ ${#got[@]} -eq ${#lines[@]} ] || fail "${#got[@]} answers for ${#lines[@]} lines"
for i in "${!lines[@]}"; do
  have=$(normal "${got[i]:-}") want=$(normal "${wants[i]}")
  if [ "${kinds[i]}" = "=" ]; then
    [ "$have" = "$want" ] || fail "'${lines[i]}' offers '${got[i]:-}', not '${wants[i]}'"
  else
    missing=$(comm -13 <(tr ' ' '\n' <<<"$have") <(tr ' ' '\n' <<<"$want") | paste -sd' ')
    [ -z "$missing" ] || fail "'${lines[i]}' does not offer $missing (offers '${got[i]:-}')"
  fi
done

[ "$failures" -eq 0 ] && echo "$shell completion: ${#lines[@]} command lines as rodentctl's help says"
exit $((failures > 0))
