# fish completion for rodentctl
# Installed to <prefix>/share/fish/vendor_completions.d/rodentctl.fish, where
# fish finds it; or load it by hand: source THIS_FILE
# The commands come from the program's own --help; profile and button numbers
# from `rodentctl profile list` and `key list` on the mouse the line names.

# The words after the program name up to the cursor, without the options and
# without a scenario file after --emulate: the command and its arguments.
function __rodentctl_plain
    set -l words (commandline -opc)
    set -e words[1]
    set -l commands list show set light profile macro key diagnose update firmware help
    set -l n (count $words)
    set -l i 1
    set -l after_double_dash 0
    while test $i -le $n
        set -l w $words[$i]
        if test $after_double_dash = 1
            echo -- $w
        else if test "$w" = --
            set after_double_dash 1
        else if test "$w" = --emulate
            # A scenario file follows unless the next word is an option or a command.
            if test $i -lt $n
                set -l next $words[(math $i + 1)]
                if not string match -q -- '-*' $next; and not contains -- $next $commands
                    set i (math $i + 1)
                end
            end
        else if test "$w" = --type
            set i (math $i + 1)
        else if not string match -q -- '-*' $w
            echo -- $w
        end
        set i (math $i + 1)
    end
end

# True when the command is $argv[1] and its plain arguments so far are
# $argv[2..]; "_" stands for any one word.
function __rodentctl_at
    set -l plain (__rodentctl_plain)
    test (count $plain) -eq (count $argv); or return 1
    for i in (seq (count $argv))
        test "$argv[$i]" = _; and continue
        test "$plain[$i]" = "$argv[$i]"; or return 1
    end
end

function __rodentctl_no_command
    test (count (__rodentctl_plain)) -eq 0
end

# Runs the program of the line with the line's --emulate and --type options.
function __rodentctl_run
    set -l words (commandline -opc)
    set -l program $words[1]
    set -l options
    set -l n (count $words)
    for i in (seq 2 $n)
        set -l w $words[$i]
        switch $w
            case '--emulate=*' '--type=*'
                set -a options $w
            case --emulate
                set -a options --emulate
                if test $i -lt $n; and string match -q -- '*.scenario' $words[(math $i + 1)]
                    set options[-1] --emulate=$words[(math $i + 1)]
                end
            case --type
                test $i -lt $n; and set -a options --type=$words[(math $i + 1)]
        end
    end
    command -q -- $program; or return 1
    if command -q timeout
        timeout 5 $program $options $argv 2>/dev/null
    else
        $program $options $argv 2>/dev/null
    end
end

# The folders and the files ending in .$argv[1] (any case) that the word being
# completed starts.
function __rodentctl_files
    set -l token (commandline -ct)
    for f in $token*
        if test -d $f
            echo $f/
        else if string match -qi -- "*.$argv[1]" $f
            echo $f
        end
    end
end

# The commands the program's --help lists ("  NAME  WHAT IT DOES" lines, and
# the first word of "  NAME ACTION ..." lines), with what they do.
function __rodentctl_commands
    set -l names list show set light profile macro key diagnose update firmware help
    set -l said
    for line in (__rodentctl_run --help | string match -r '^  [a-z][a-z-]* .*')
        set -l name (string replace -r '^  ([a-z][a-z-]*) .*' '$1' -- $line)
        contains -- $name $names; or set -a names $name
        string match -qr '^  [a-z][a-z-]*  ' -- $line; and set -a said (string replace -r '^  ([a-z][a-z-]*) +' '$1\t' -- $line)
    end
    for name in $names
        set -l described (string match -- "$name"\t"*" $said)
        if test -n "$described"
            echo -- $described[1]
        else
            echo -- $name
        end
    end
end

function __rodentctl_profiles
    __rodentctl_run profile list | string replace -rf '^[* ] *([0-9]+)  +(.*)$' '$1\t$2'
end

function __rodentctl_buttons
    __rodentctl_run key list | string replace -rf '^ *([0-9]+)  +(.*)$' '$1\t$2'
end

function __rodentctl_macros
    __rodentctl_run macro list | string replace -rf '^ *([0-9]+)  +(.*)$' '$1\t$2'
end

complete -c rodentctl -f

# Options, anywhere on the line.
complete -c rodentctl -l emulate -d 'use the emulated mice (a scenario file may follow)'
complete -c rodentctl -l trace -d 'print every HID report on standard error'
complete -c rodentctl -l type -x -d 'the attached model to work on (see list)'
complete -c rodentctl -l json -d 'one JSON document on standard output'
complete -c rodentctl -s h -l help -d 'the commands, or one command\'s usage'
complete -c rodentctl -l version -d 'print the version'
# A scenario file after --emulate.
complete -c rodentctl -n '__fish_prev_arg_in --emulate' -k -a '(__rodentctl_files scenario)'

complete -c rodentctl -n __rodentctl_no_command -a '(__rodentctl_commands)'
complete -c rodentctl -n '__rodentctl_at help' -a '(__rodentctl_commands)'

# set SETTING VALUE ...: true when the next word is a value of setting
# $argv[1], or a setting when $argv[1] is "SETTING".
function __rodentctl_set_next
    set -l plain (__rodentctl_plain)
    test "$plain[1]" = set; or return 1
    if test (math (count $plain) % 2) -eq 1
        test "$argv[1]" = SETTING
    else
        contains -- $plain[-1] $argv
    end
end
complete -c rodentctl -n '__rodentctl_set_next SETTING' -a 'rate dpi stage liftoff sensor sleep wake lights-off response'
complete -c rodentctl -n '__rodentctl_set_next rate' -a '125 250 500 1000 2000 4000 8000'
complete -c rodentctl -n '__rodentctl_set_next stage' -a '1 2 3 4 5 6'
complete -c rodentctl -n '__rodentctl_set_next liftoff' -a '1 2'
complete -c rodentctl -n '__rodentctl_set_next sensor' -a 'none motion-sync angle-snapping ripple-control'
complete -c rodentctl -n '__rodentctl_set_next sleep' -a '1 2 5 6 10 20 30'
complete -c rodentctl -n '__rodentctl_set_next wake lights-off' -a 'on off'
complete -c rodentctl -n '__rodentctl_set_next response' -a '4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20'

# light [set MODE VALUE= ... | reset]
complete -c rodentctl -n '__rodentctl_at light' -a 'set reset'
complete -c rodentctl -n '__rodentctl_at light set' -a 'off flow breathing steady neon wave'
complete -c rodentctl -n 'set -l p (__rodentctl_plain); test "$p[1..2]" = "light set"; and test (count $p) -ge 3' \
    -a 'brightness= speed= colour= colours='

# profile ACTION ...
complete -c rodentctl -n '__rodentctl_at profile' -a 'list select rename export import app'
complete -c rodentctl -n '__rodentctl_at profile select; or __rodentctl_at profile rename; or __rodentctl_at profile export; or __rodentctl_at profile app' \
    -a '(__rodentctl_profiles)'
complete -c rodentctl -n '__rodentctl_at profile app _' -l clear -d 'the profile follows no program'
complete -c rodentctl -n '__rodentctl_at profile import; or __rodentctl_at profile export _' -k -a '(__rodentctl_files xml)'

# macro ACTION ...
complete -c rodentctl -n '__rodentctl_at macro' -a 'list show import export export-all delete'
complete -c rodentctl -n '__rodentctl_at macro show; or __rodentctl_at macro export; or __rodentctl_at macro delete' -a '(__rodentctl_macros)'
complete -c rodentctl -n '__rodentctl_at macro import; or __rodentctl_at macro export _; or __rodentctl_at macro export-all' \
    -k -a '(__rodentctl_files xml)'

# key list | set N FUNCTION | reset
complete -c rodentctl -n '__rodentctl_at key' -a 'list set reset'
complete -c rodentctl -n '__rodentctl_at key set' -a '(__rodentctl_buttons)'
complete -c rodentctl -n '__rodentctl_at key set _' -a '
    mouse:left mouse:middle mouse:right mouse:forward mouse:back mouse:double-click
    media:play-pause media:stop media:previous media:next media:volume-up media:volume-down media:mute media:player
    shortcut:brightness-up shortcut:brightness-down shortcut:calculator shortcut:this-pc shortcut:browser-home
    shortcut:email shortcut:show-desktop shortcut:task-view shortcut:copy shortcut:cut shortcut:paste
    dpi:cycle dpi:up dpi:down special:profile-switch special:dpi-lock
    key: rapid: macro: disable default'

# update | firmware ACTION [--server URL] [--file PACKAGE.zip]
complete -c rodentctl -n '__rodentctl_at update' -a 'check download'
complete -c rodentctl -n '__rodentctl_at firmware' -a 'check update'
complete -c rodentctl -n '__rodentctl_at emulator' -a 'reset path'
complete -c rodentctl -n '__rodentctl_at update _; or __rodentctl_at firmware _' -l server -x -d 'the update service\'s address'
complete -c rodentctl -n '__rodentctl_at firmware update' -l file -x -k -a '(__rodentctl_files zip)' -d 'a firmware package'
