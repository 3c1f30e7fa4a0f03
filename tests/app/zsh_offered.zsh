#!/usr/bin/env zsh
# Prints the words zsh's completion system offers for each command line given
# (the text before the cursor), one line of sorted words per command line.
# An interactive zsh runs in a pseudo-terminal with the completion folder first
# in $fpath; a key bound to complete-word records every word the completion
# functions add (through a compadd that notes them) into a file.
#   zsh_offered.zsh COMPLETION_FOLDER LINE...
emulate -L zsh
zmodload zsh/zpty || exit 2
folder=$1; shift
work=$(mktemp -d) || exit 2
trap 'zpty -d offered 2>/dev/null; rm -rf "$work"' EXIT

cat >"$work/.zshrc" <<EOF
PS1='> '; PS2=''; RPS1=''
unsetopt beep
fpath=("$folder" \$fpath)
autoload -Uz compinit && compinit -u -d "$work/zcompdump"
zstyle ':completion:*' menu no
zstyle ':completion:*' list-prompt ''
zstyle ':completion:*' select-prompt ''
LISTMAX=100000
# Records what would be offered: compadd with -O, -A or -D only collects words
# for its caller, so it is passed on unrecorded.
compadd() {
  if [[ \${@[(I)-[OAD]*]} -ne 0 ]]; then builtin compadd "\$@"; return; fi
  local -a added
  builtin compadd -A added "\$@"
  # The suffix a word gets (-S ':' after a function family) is part of it.
  local w suffix='' at=\${@[(i)-S]}
  ((at < \$#)) && suffix=\${@[at+1]}
  for w in \$added; do print -r -- "\$IPREFIX\$w\$suffix" >>"$work/out"; done
  builtin compadd "\$@"
}
_record_offered() {
  : >"$work/out"
  zle complete-word
  print -r -- '<done>' >>"$work/out"
  BUFFER=''
}
zle -N _record_offered
bindkey '^T' _record_offered
EOF

zpty offered "ZDOTDIR='$work' zsh -i"
for line in "$@"; do
  rm -f "$work/out"
  zpty -w -n offered "$line"$'\x14'
  # Waits for the widget's end mark (a guard against a hang, not a measure).
  for ((i = 0; i < 600; i++)); do
    [[ -f $work/out ]] && grep -qx '<done>' "$work/out" && break
    zpty -r -t offered junk 2>/dev/null
    sleep 0.05
  done
  if [[ ! -f $work/out ]] || ! grep -qx '<done>' "$work/out"; then
    print -r -- "<no answer>"
    continue
  fi
  grep -vx '<done>' "$work/out" | sort -u | paste -sd' ' -
done
