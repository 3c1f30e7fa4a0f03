#!/usr/bin/env bash
# The manual pages as man shows them, held to the programs' own help: every
# command, action ("  COMMAND ACTION" lines), option and exit code that
# rodentctl --help and rodentctl help COMMAND list is in rodentctl.1, every
# option and variable of rodent --help in rodent.1; both have their sections,
# name this version, and man reads them without a warning.
#   man_pages_test.sh MAN_FOLDER RODENTCTL [RODENT]
set -uf -o pipefail
folder=$1 rodentctl=$2 rodent=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The page as plain text, wide enough that no line is broken; groff's warnings
# (an unknown request, a bad escape) go to $work/warnings.
render() {
  MANWIDTH=250 man --warnings -E UTF-8 --no-hyphenation --no-justification -l "$1" 2>"$work/warnings" | col -bx
  if [ -s "$work/warnings" ]; then
    fail "man warns about $(basename "$1"): $(head -3 "$work/warnings")"
  fi
}

# A term line of a section: the words at the start of a line indented as
# section entries are (7 columns).
has_term() { grep -qE "^ {7}$2( |,|\$)" <<<"$1"; }
has_word() { grep -qE -- "(^|[^a-zA-Z0-9-])$2([^a-zA-Z0-9-]|\$)" <<<"$1"; }
sections() {
  local page=$1 name=$2 s
  for s in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "WHEN THE MOUSE IS NOT FOUND"; do
    grep -qx "$s" <<<"$page" || fail "$name has no section $s"
  done
  grep -qE "Rodent $version( |\$)" <<<"$page" || fail "$name does not name Rodent $version"
  for v in RODENT_LOG XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR; do
    sed -n '/^ENVIRONMENT$/,/^FILES$/p' <<<"$page" | grep -qE "^ {7}$v" || fail "$name's ENVIRONMENT lacks $v"
  done
}

version=$("$rodentctl" --version | awk '{ print $2 }')
page=$(render "$folder/rodentctl.1.gz")
[ -n "$page" ] || fail "man shows nothing of $folder/rodentctl.1.gz"
sections "$page" rodentctl.1
grep -qx "COMMANDS" <<<"$page" || fail "rodentctl.1 has no section COMMANDS"

help=$("$rodentctl" --help)
commands=$(sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$help" | sort -u)
[ -n "$commands" ] || fail "rodentctl --help lists no command"
all_help=$help
for c in $commands; do
  has_term "$page" "$c" || fail "rodentctl.1 has no entry for the command $c"
  usage=$("$rodentctl" help "$c" 2>/dev/null)
  all_help+=$'\n'$usage
  for a in $({ printf '%s\n' "$help"; printf '%s\n' "$usage"; } | sed -n "s/^  *$c \\([a-z][a-z-]*\\)\\b.*/\\1/p" | sort -u); do
    has_term "$page" "$c $a" || fail "rodentctl.1 has no entry for $c $a"
  done
done
for o in $(grep -oE -- '(^|[^a-zA-Z0-9-])--[a-z][a-z-]*' <<<"$all_help" | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  has_word "$page" "$o" || fail "rodentctl.1 lacks the option $o"
done
exit_section=$(sed -n '/^EXIT STATUS$/,/^ENVIRONMENT$/p' <<<"$page")
codes=$(sed -n '/^exit codes:/,$p' <<<"$help" | sed -n 's/^ *\([0-9][0-9]*\)  .*/\1/p')
[ -n "$codes" ] || fail "rodentctl --help lists no exit code"
for code in $codes; do
  grep -qE "^ {7}$code\$" <<<"$exit_section" || fail "rodentctl.1's EXIT STATUS lacks $code"
done

if [ -n "$rodent" ]; then
  page=$(render "$folder/rodent.1.gz")
  sections "$page" rodent.1
  help=$("$rodent" --help)
  for o in $(grep -oE -- '(^|[ [|])--?[a-z][a-z-]*' <<<"$help" | grep -oE -- '--?[a-z][a-z-]*' | sort -u); do
    has_term "$page" "$o" || fail "rodent.1 has no entry for the option $o"
  done
  for v in $(grep -oE 'RODENT_[A-Z_]+' <<<"$help" | sort -u); do
    sed -n '/^ENVIRONMENT$/,/^FILES$/p' <<<"$page" | grep -qE "^ {7}$v" || fail "rodent.1's ENVIRONMENT lacks $v"
  done
fi

[ "$failures" -eq 0 ] && echo "manual pages: every command, option and exit code of the help is documented"
exit $((failures > 0))
