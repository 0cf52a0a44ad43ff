# bash completion for retroscan: its host options, their values, host paths.

_retroscan() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local options="--drive --current --home --memory --first-mcb --memory-out --monitor
        --printer --mono --keys --keys-file --headless --batch --quiet --progress --screen-log --json --found-status
        --no-found-status --files-from --null --exclude --list
        --report --report-append --backup --keep-dates --no-containers --yara --clamav --clamd
        --clamd-timeout --help --version --"
    local option=$prev prefix=

    # Bash makes words of "=" and ":" of their own: "--home=dir" is --home, =,
    # dir; "--drive C:=dir" is --drive, C, :=, dir. A value completed right
    # after them keeps them in front.
    case $cur in
        = | :=) prefix=$cur cur= ;;
    esac
    if [[ $prev == := || $prefix == := ]]; then
        option=--drive-path
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        option=${COMP_WORDS[COMP_CWORD-2]}
    fi

    case $option in
        --home | --backup)
            COMPREPLY=($(compgen -d -P "$prefix" -- "$cur"))
            return ;;
        --memory | --memory-out | --keys-file | --screen-log | --drive-path | --yara | --clamd)
            COMPREPLY=($(compgen -f -P "$prefix" -- "$cur"))
            return ;;
        --printer | --json | --report | --files-from)
            COMPREPLY=($(compgen -f -W - -P "$prefix" -- "$cur"))
            return ;;
        --current)
            COMPREPLY=($(compgen -W "$(printf '%s: ' {A..Z})" -- "$cur"))
            return ;;
        --drive | --first-mcb | --keys | --exclude | --clamd-timeout)
            return ;;
    esac

    if [[ $cur == --* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

complete -o filenames -F _retroscan retroscan
