#!/usr/bin/env bash
# Prints the words rodentctl's bash completion offers for each command line
# given (the text before the cursor), one line of sorted words per command line.
# MODE "plain" sources the script into a bare bash, "package" under the
# bash-completion package. Words are split the way bash splits them for
# completion (at blanks, '=' and ':').
#   bash_offered.sh MODE COMPLETION_FILE LINE...
mode=$1 script=$2
shift 2
for line in "$@"; do
  bash -c '
    set -f
    mode=$1 script=$2 line=$3
    if [ "$mode" = package ]; then source /usr/share/bash-completion/bash_completion; fi
    source "$script"
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    for tok in $line; do
      while [[ $tok =~ ^([^=:]*)([=:])(.*)$ ]]; do
        [[ -n ${BASH_REMATCH[1]} ]] && COMP_WORDS+=("${BASH_REMATCH[1]}")
        COMP_WORDS+=("${BASH_REMATCH[2]}")
        tok=${BASH_REMATCH[3]}
      done
      [[ -n $tok ]] && COMP_WORDS+=("$tok")
    done
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _rodentctl rodentctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort -u | paste -sd" "
  ' _ "$mode" "$script" "$line"
done
