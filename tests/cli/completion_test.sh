#!/usr/bin/env bash
# The bash completion of both programs, in bash itself with bash-completion
# loaded: the script's function is called with the words bash makes of a
# typed line, and what it offers is compared with what the programs take:
# the option names of their --help, the fixed values, the scale labels
# quoted for the shell (each one accepted by karvo-read), and files. Then
# each package's installation puts its script where bash-completion's
# loader finds it.
set -u
SOURCE=${1:?usage: $0 SOURCE-DIR BUILD-DIR KARVO KARVO-READ}
BUILD=${2:?usage: $0 SOURCE-DIR BUILD-DIR KARVO KARVO-READ}
KARVO=${3:?usage: $0 SOURCE-DIR BUILD-DIR KARVO KARVO-READ}
KARVO_READ=${4:?usage: $0 SOURCE-DIR BUILD-DIR KARVO KARVO-READ}
SCRIPT="$SOURCE/packaging/completion/karvo.bash"
BASH_COMPLETION=/usr/share/bash-completion/bash_completion
export ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -r "$BASH_COMPLETION" ] || fail "$BASH_COMPLETION is missing (Debian: apt-get install bash-completion)"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/karvo-completion.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/files" "$WORK/files/folder"
touch "$WORK/files/port-file" "$WORK/files/trace.txt" "$WORK/files/a.png" "$WORK/files/b.txt"
cd "$WORK/files" || fail "cannot enter $WORK/files"

# shellcheck source=/dev/null
. "$BASH_COMPLETION" || fail "cannot load $BASH_COMPLETION"
# shellcheck source=../../packaging/completion/karvo.bash
. "$SCRIPT" || fail "cannot load $SCRIPT"

# split_line LINE: COMP_WORDS and COMP_CWORD as bash makes them of LINE
# with the cursor at its end: words end at unquoted blanks, and an unquoted
# '=' or ':' is a word of its own (both are in COMP_WORDBREAKS); quotes and
# backslashes stay in the words.
split_line() {
    local line=$1 word="" quote="" ch k
    COMP_WORDS=()
    for ((k = 0; k < ${#line}; k++)); do
        ch=${line:k:1}
        if [ -n "$quote" ]; then
            word+=$ch
            [ "$ch" = "$quote" ] && quote=""
        elif [ "$ch" = "\\" ]; then
            word+=$ch${line:k+1:1}
            k=$((k + 1))
        elif [ "$ch" = "'" ] || [ "$ch" = '"' ]; then
            quote=$ch
            word+=$ch
        elif [ "$ch" = ' ' ]; then
            [ -n "$word" ] && COMP_WORDS+=("$word")
            word=""
        elif [ "$ch" = '=' ] || [ "$ch" = ':' ]; then
            [ -n "$word" ] && COMP_WORDS+=("$word")
            COMP_WORDS+=("$ch")
            word=""
        else
            word+=$ch
        fi
    done
    COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
}

# offered LINE: what the completion offers for LINE, sorted, one a line.
offered() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    split_line "$1"
    COMPREPLY=()
    _karvo "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

joined() { printf '%s\n' "$1" | paste -sd ' '; }

# expect LINE WORD...: the completion of LINE offers exactly the words.
expect() {
    local line=$1 got want
    shift
    got=$(offered "$line")
    want=$([ $# -eq 0 ] || printf '%s\n' "$@" | LC_ALL=C sort)
    [ "$got" = "$want" ] || fail "completing '$line' offers [$(joined "$got")], expected [$(joined "$want")]"
}

# The option names are those of each program's --help, short ones too.
help_options() {
    "$1" --help | sed -n 's/^  \(-[^ ,]*\(, --[^ ]*\)\?\).*/\1/p' | tr -d ',' | tr ' ' '\n' | LC_ALL=C sort
}
for program in "$KARVO" "$KARVO_READ"; do
    name=$(basename "$program")
    want=$(help_options "$program")
    [ -n "$want" ] || fail "$name --help lists no options"
    [ "$(offered "$name -")" = "$want" ] ||
        fail "completing '$name -' offers [$(joined "$(offered "$name -")")], --help lists [$(joined "$want")]"
done

expect 'karvo --sim-s' --sim-signal --sim-state
expect 'karvo --po' --port
expect 'karvo-read --fr' --frames
expect 'karvo --fr'
expect 'karvo --port ' sim direct comedi folder port-file trace.txt a.png b.txt
expect 'karvo --port=s' sim
expect 'karvo --port p' port-file
expect 'karvo-read --port d' direct
expect 'karvo --trace t' trace.txt
expect 'karvo --sim-signal ' demo constant: ramp
expect 'karvo --sim-signal=c' constant:
expect 'karvo --sim-state ' ready not-ready stuck hung
expect 'karvo --sim-state n' not-ready
expect 'karvo --base '
expect 'karvo-read --frames '
# The fixed values that --help shows in an option's form (1|2|12) are all
# offered, and only they.
for option in --channel --format --focus; do
    form=$("$KARVO_READ" --help | sed -n "s/^  $option \([^ ]*|[^ ]*\).*/\1/p")
    [ -n "$form" ] || fail "karvo-read --help shows no values of $option"
    IFS='|' read -r -a values <<<"$form"
    expect "karvo-read $option " "${values[@]}"
    expect "karvo-read $option=" "${values[@]}"
done
expect 'build/read/karvo-read --channel=1' 1 12
expect 'karvo-read --format t' table
expect 'karvo-read --png ' a.png folder
expect 'karvo-read -o ' - folder port-file trace.txt a.png b.txt
# The labels: escaped for the shell, or inside the quote the user opened;
# a 0 before the point finds the labels of the point.
expect 'karvo-read --v-div1 2' '20\ V' '2\ V' '20\ mV'
expect 'karvo-read --v-div2 .5' '.5\ V'
expect 'karvo-read --v-div1 0.' '0.5\ V' '0.2\ V' '0.1\ V'
expect 'karvo-read --v-div1 "5' '5 V' '50 mV' '5 mV'
expect "karvo-read --time-div='.5" '.5 ms' '.5 us'
expect 'karvo-read --time-div 5\ m' '5\ ms'
expect 'karvo-read --time-div 1' '10\ ms' '1\ ms' '10\ us' '1\ us'
expect 'karvo-read --time-div 0.5\ u' '0.5\ us'
expect 'karvo-read --v-div1 x'

# Every label offered, read back by the shell, is one karvo-read takes.
for option in --v-div1 --time-div; do
    for typed in "" 0. ; do
        offered "karvo-read $option $typed" >"$WORK/labels"
        [ -s "$WORK/labels" ] || fail "completing 'karvo-read $option $typed' offers nothing"
        while IFS= read -r reply; do
            eval "set -- $reply"
            [ $# -eq 1 ] || fail "the offered label $reply is $# words to the shell"
            "$KARVO_READ" "$option" "$1" --format raw >/dev/null 2>"$WORK/err" ||
                fail "karvo-read $option '$1' (offered as $reply): $(cat "$WORK/err")"
        done <"$WORK/labels"
    done
done
[ "$(offered 'karvo-read --v-div1 ' | wc -l)" -eq 12 ] || fail "not all 12 V/div labels are offered"
[ "$(offered 'karvo-read --time-div ' | wc -l)" -eq 20 ] || fail "not all 20 time/div labels are offered"

# Each package's installation: its script where the loader looks (a folder
# of XDG_DATA_DIRS, as /usr/share is by default), for its own program.
for component in karvo-scan:karvo karvo-read:karvo-read; do
    package=${component%%:*} program=${component#*:}
    prefix="$WORK/$package"
    cmake --install "$BUILD" --prefix "$prefix" --component "$package" >"$WORK/install.log" 2>&1 ||
        fail "cmake --install --component $package: $(cat "$WORK/install.log")"
    [ "$(ls "$prefix/share/bash-completion/completions")" = "$program" ] ||
        fail "$package installs the completions [$(ls "$prefix/share/bash-completion/completions" | paste -sd ' ')], expected $program"
    loaded=$(XDG_DATA_DIRS="$prefix/share" BASH_COMPLETION_USER_DIR="$WORK/none" bash --norc --noprofile -c \
        ". '$BASH_COMPLETION'; __load_completion $program && complete -p $program" 2>&1)
    [ "$loaded" = "complete -F _karvo $program" ] ||
        fail "bash-completion does not load the installed completion of $program: $loaded"
done
echo PASS
