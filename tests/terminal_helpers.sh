# Helpers of the tests that drive a program through a real terminal (a
# private tmux server). Sourced by the terminal test scripts, which define
# tm (tmux on their private socket) and count failures in $failures.

# Records a failure and shows the screen of the pane it concerns.
fail() {  # message pane
    echo "FAIL: $1"
    echo "--- screen of $2 ---"
    tm capture-pane -p -t "$2" 2>/dev/null
    failures=$((failures + 1))
}

# The colours in force where a text begins in a capture with escapes:
# "foreground background bold", from the SGR sequences that come before it.
sgr_before() {  # capture text
    local before=${1%%"$2"*} fg=39 bg=49 bold=0 seq p params
    while read -r seq; do
        seq=${seq#$'\e['}
        seq=${seq%m}
        IFS=';' read -ra params <<<"${seq:-0}"
        for p in "${params[@]}"; do
            case $p in
                0 | '') fg=39 bg=49 bold=0 ;;
                1) bold=1 ;;
                22) bold=0 ;;
                3[0-7] | 39) fg=$p ;;
                4[0-7] | 49) bg=$p ;;
            esac
        done
    done < <(grep -oE $'\e\\[[0-9;]*m' <<<"$before")
    echo "$fg $bg $bold"
}
