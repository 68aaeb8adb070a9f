# bash completion for karvo and karvo-read: the option names, and the
# values that are fixed (transports, simulated signals and states, channels,
# formats, the scale labels of the dialog's lists); files where a file goes.
# Installed once per package, as completions/karvo and completions/karvo-read.

# The start-up options of both programs, then karvo-read's own.
_KARVO_STARTUP_OPTIONS='--port --base --trace --trace-limit --sim-signal --sim-state -h --help -V --version'
_KARVO_READ_OPTIONS='--frames --interval --channel --v-div1 --v-div2 --time-div --format --decimal-comma
    -o --output --png --bw --focus --reset --timeout --accept-timeouts'

# Adds to COMPREPLY the labels (one a line in $1) that begin with what is
# typed ($cur): escaped for the shell, or as they are inside a quote the
# user opened. A typed 0 before the point finds the labels that begin with
# the point, as the programs take them.
_karvo_labels()
{
    local label typed=$cur quote=
    case $cur in
        \'* | \"*) quote=${cur:0:1} typed=${cur:1} ;;
        *) typed=${cur//\\/} ;;
    esac
    local prefix=
    if [[ $typed == 0.* ]]; then
        prefix=0 typed=${typed#0}
    fi
    while IFS= read -r label; do
        [[ $label == "$typed"* ]] || continue
        if [[ -n $quote ]]; then
            COMPREPLY+=("$prefix$label")
        else
            COMPREPLY+=("$(printf '%q' "$prefix$label")")
        fi
    done <<<"$1"
}

# Adds to COMPREPLY the words of $1 that begin with what is typed.
_karvo_words()
{
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -W "$1" -- "$cur")
}

_karvo()
{
    # shellcheck disable=SC2034 # words and cword: set by _init_completion
    local cur prev words cword split
    _init_completion -s -n : || return

    local program=${1##*/}
    case $prev in
        --port)
            if [[ $cur == comedi:* ]]; then
                # The devices there are; a subdevice the user types.
                local devices
                devices=$(compgen -G '/dev/comedi[0-9]*')
                mapfile -t COMPREPLY < <(compgen -P comedi: -W "$devices" -- "${cur#comedi:}")
                __ltrim_colon_completions "$cur"
            else
                _filedir
                _karvo_words 'sim direct comedi'
            fi
            return
            ;;
        --trace)
            _filedir
            return
            ;;
        --sim-signal)
            _karvo_words 'demo constant: ramp'
            [[ ${COMPREPLY-} == *: ]] && compopt -o nospace 2>/dev/null
            __ltrim_colon_completions "$cur"
            return
            ;;
        --sim-state)
            _karvo_words 'ready not-ready stuck hung'
            return
            ;;
        --base | --trace-limit | -h | --help | -V | --version)
            return
            ;;
    esac
    if [[ $program == karvo-read ]]; then
        case $prev in
            --channel)
                _karvo_words '1 2 12'
                return
                ;;
            --v-div1 | --v-div2)
                _karvo_labels $'20 V\n10 V\n5 V\n2 V\n1 V\n.5 V\n.2 V\n.1 V\n50 mV\n20 mV\n10 mV\n5 mV'
                return
                ;;
            --time-div)
                _karvo_labels $'.2 s\n.1 s\n50 ms\n20 ms\n10 ms\n5 ms\n2 ms\n1 ms\n.5 ms\n.2 ms\n.1 ms\n50 us\n20 us\n10 us\n5 us\n2 us\n1 us\n.5 us\n.2 us\n.1 us'
                return
                ;;
            --format)
                _karvo_words 'table csv raw sr'
                return
                ;;
            --focus)
                _karvo_words '1 2 3'
                return
                ;;
            -o | --output)
                _filedir
                [[ - == "$cur"* ]] && COMPREPLY+=(-)
                return
                ;;
            --png)
                _filedir png
                return
                ;;
            --frames | --interval | --timeout)
                return
                ;;
        esac
    fi
    # A value after '=' that no case above takes is not an option name.
    $split && return

    local options=$_KARVO_STARTUP_OPTIONS
    [[ $program == karvo-read ]] && options+=" $_KARVO_READ_OPTIONS"
    [[ $program == karvo ]] && options+=" --desktop"
    _karvo_words "$options"
} &&
    complete -F _karvo karvo karvo-read
