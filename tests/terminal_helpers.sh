# Helpers of the tests that drive a program through a real terminal (a
# private tmux server) on states of the emulated controller. A test script
# sets console and emulator (the programs' paths), sources this file and
# calls terminal_setup; it then starts sessions, waits for texts with a
# bounded poll, asserts the screen and the emulator's state, and ends with
# terminal_done, which gives its exit status.

# Skips the test where it cannot run, and makes the work folder, the private
# tmux server and the failure count. With "root", the test needs the super
# user (the console runs for no one else).
terminal_setup() {  # [root]
    command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
    if [ "${1:-}" = root ] && [ "$(id -u)" -ne 0 ]; then
        echo "the console runs for the super user only: skipped"
        exit 77
    fi
    work=$(mktemp -d)
    socket="mardune-test-$$-$RANDOM"
    trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
    # tmux-256color describes the modified keys (Ctrl+Left and so on).
    printf 'set -g default-terminal tmux-256color\nset -g history-limit 0\n' >"$work/tmux.conf"
    failures=0
}

tm() {
    # The console reads an Escape with a key already behind it as one
    # prefixed key. A busy console may not have read the Escape before the
    # test's next key, so after a sent Escape the screen is given a moment
    # to change first.
    if [[ ${1:-} == send-keys && ${2:-} == -t && ${!#} == Escape ]]; then
        local before
        before=$(screen_of "$3")
        tmux -L "$socket" -f "$work/tmux.conf" "$@" || return
        wait_change "$3" "$before" 5
        return 0
    fi
    tmux -L "$socket" -f "$work/tmux.conf" "$@"
}

# Records a failure and shows the screen of the pane it concerns.
fail() {  # message pane
    echo "FAIL: $1"
    echo "--- screen of $2 ---"
    tm capture-pane -p -t "$2" 2>/dev/null
    failures=$((failures + 1))
}

screen_of() { tm capture-pane -p -t "$1" 2>/dev/null; }

# Polls the screen until it shows the text (fixed string), or until it no
# longer does.
wait_for() {  # session text [seconds]
    local deadline=$((SECONDS + ${3:-20}))
    while ((SECONDS < deadline)); do
        screen_of "$1" | grep -qF -- "$2" && return 0
        sleep 0.05
    done
    return 1
}
wait_gone() {  # session text [seconds]
    local deadline=$((SECONDS + ${3:-20}))
    while ((SECONDS < deadline)); do
        screen_of "$1" | grep -qF -- "$2" || return 0
        sleep 0.05
    done
    return 1
}
expect_screen() {  # session text what
    wait_for "$1" "$2" || fail "$3: \"$2\" not shown" "$1"
}
expect_gone() {  # session text what
    wait_gone "$1" "$2" || fail "$3: \"$2\" still shown" "$1"
}
# The screen stays as it is for a moment: the text is still there.
expect_stays() {  # session text what
    sleep 0.4
    screen_of "$1" | grep -qF -- "$2" || fail "$3: \"$2\" went away" "$1"
}
expect_absent() {  # session text what
    sleep 0.4
    screen_of "$1" | grep -qF -- "$2" && fail "$3: \"$2\" shown" "$1"
}

# The whole screen, as text (with "-e": with its escapes).
whole_screen() {  # session [-e]
    tm capture-pane -p ${2:-} -t "$1" 2>/dev/null
}
# Polls until the whole screen is exactly the text (as whole_screen gives it
# inside "$(...)", that is without the empty lines at its end).
expect_whole_screen() {  # session text what [-e]
    local deadline=$((SECONDS + 20))
    while ((SECONDS < deadline)); do
        [[ $(whole_screen "$1" "${4:-}") == "$2" ]] && return 0
        sleep 0.05
    done
    fail "$3: the screen is not as expected" "$1"
    diff <(echo "$2") <(whole_screen "$1" "${4:-}") | head -20
}

# The attributes in force where a text begins in a capture with escapes, from
# the SGR sequences that come before it: sets sgr_fg, sgr_bg, sgr_bold,
# sgr_dim and sgr_reverse ("-" each when the text is not on the screen).
sgr_scan() {  # capture text
    local before=${1%%"$2"*} seq p params
    sgr_fg=39 sgr_bg=49 sgr_bold=0 sgr_dim=0 sgr_reverse=0
    if [[ $1 != *"$2"* ]]; then  # not on the screen: no attributes at all
        sgr_fg=- sgr_bg=- sgr_bold=- sgr_dim=- sgr_reverse=-
        return
    fi
    while read -r seq; do
        seq=${seq#$'\e['}
        seq=${seq%m}
        IFS=';' read -ra params <<<"${seq:-0}"
        for p in "${params[@]}"; do
            case $p in
                0 | '') sgr_fg=39 sgr_bg=49 sgr_bold=0 sgr_dim=0 sgr_reverse=0 ;;
                1) sgr_bold=1 ;;
                2) sgr_dim=1 ;;
                22) sgr_bold=0 sgr_dim=0 ;;
                7) sgr_reverse=1 ;;
                27) sgr_reverse=0 ;;
                3[0-7] | 39) sgr_fg=$p ;;
                4[0-7] | 49) sgr_bg=$p ;;
            esac
        done
    done < <(grep -oE $'\e\\[[0-9;]*m' <<<"$before")
}
# The colours where a text begins: "foreground background bold".
sgr_before() {  # capture text
    sgr_scan "$1" "$2"
    echo "$sgr_fg $sgr_bg $sgr_bold"
}
# The video attributes where a text begins: "bold dim reverse".
video_before() {  # capture text
    sgr_scan "$1" "$2"
    echo "$sgr_bold $sgr_dim $sgr_reverse"
}
# Polls until the attributes that a reader (sgr_before, video_before) finds
# where a text begins are as expected.
expect_attributes() {  # reader session text expected what
    local deadline=$((SECONDS + 20)) got=
    while ((SECONDS < deadline)); do
        got=$("$1" "$(tm capture-pane -p -e -t "$2" 2>/dev/null)" "$3")
        [[ $got == "$4" ]] && return 0
        sleep 0.05
    done
    fail "$5: \"$3\" should show in $4, shows in $got" "$2"
    return 1
}
expect_colours() {  # session text "fg bg bold" what
    expect_attributes sgr_before "$@"
}
expect_video() {  # session text "bold dim reverse" what
    expect_attributes video_before "$@"
}
# The bar of the list in front stands on the line that shows the text. A key
# that moves the bar, sent behind keys that must change nothing, proves that
# they were read and opened nothing that took it.
expect_bar() {  # session text what
    expect_colours "$1" "$2" "30 47 0" "$3"
}

# A state file of the preset, of its own for each call.
preset() {  # name
    local file
    file=$(mktemp -p "$work" "$1.XXXXXX.json")
    "$emulator" --state "$file" init --preset "$1" >/dev/null || { echo "no preset $1"; exit 1; }
    echo "$file"
}

# A state file of the preset whose controllers refuse drive changes made
# outside maintenance mode.
strict_preset() {  # name
    local file c
    file=$(preset "$1")
    for c in 0 1; do "$emulator" --state "$file" strict "$c" on >/dev/null 2>&1; done
    echo "$file"
}

# What the emulator's control program says of a state (e.g. show).
emu() {  # state command [arguments ...]
    local state=$1
    shift
    "$emulator" --state "$state" "$@"
}
# The emulator's state shows the text (fixed string) in `show`, or does not;
# polled for a while, since the console may still be at work.
state_has() {  # state text
    local deadline=$((SECONDS + 20))
    while ((SECONDS < deadline)); do
        emu "$1" show | grep -qF -- "$2" && return 0
        sleep 0.05
    done
    return 1
}
state_lacks() {  # state text
    local deadline=$((SECONDS + 20))
    while ((SECONDS < deadline)); do
        emu "$1" show | grep -qF -- "$2" || return 0
        sleep 0.05
    done
    return 1
}
expect_state() {  # state text what
    state_has "$1" "$2" || { echo "FAIL: $3: \"$2\" not in the emulator's state"; emu "$1" show; failures=$((failures + 1)); }
}
expect_no_state() {  # state text what
    state_lacks "$1" "$2" || { echo "FAIL: $3: \"$2\" in the emulator's state"; emu "$1" show; failures=$((failures + 1)); }
    return 0
}

# The emulator's trace (switched on with "trace on") holds a request of the
# opcode (as the trace writes it, e.g. 0x00000072) since it was cleared, or
# holds none. A request is waited for (the console may still be at work);
# its absence is read once, after the screen has shown what follows.
expect_sent() {  # state opcode what
    local deadline=$((SECONDS + 20))
    while ((SECONDS < deadline)); do
        emu "$1" trace show | grep -q "opcode=$2 " && return 0
        sleep 0.05
    done
    echo "FAIL: $3: $2 was not sent"
    failures=$((failures + 1))
}
expect_not_sent() {  # state opcode what
    if emu "$1" trace show | grep -q "opcode=$2 "; then
        echo "FAIL: $3: $2 was sent"
        failures=$((failures + 1))
    fi
}

# Starts the console (or a program named as it) in a new session; start_env
# first sets the environment given as "NAME=value ..." (e.g. "TERM=vt100").
start() {  # session columns lines state program [arguments ...]
    start_env "$1" "$2" "$3" "$4" "" "${@:5}"
}
start_env() {  # session columns lines state environment program [arguments ...]
    local session=$1 columns=$2 lines=$3 state=$4 environment=$5 program=$6
    shift 6
    tm new-session -d -s "$session" -x "$columns" -y "$lines" \
        "env LANG=C.UTF-8 LC_ALL=C.UTF-8 $environment RQDX_DRIVER='$state' '$program' $*; echo console-exit=\$?; sleep 600"
}

# Resizes a session's window to columns x lines.
resize() {  # session columns lines
    tm resize-window -t "$1" -x "$2" -y "$3"
}

# The terminal is back as it was: no alternate screen, a visible cursor,
# normal cursor keys and keypad.
expect_restored() {  # session
    local state
    state=$(tm display-message -p -t "$1" '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}')
    [[ $state == "0 1 0 0" ]] || fail "terminal not restored (alternate screen, cursor, cursor keys, keypad): $state" "$1"
}

# Waits until the screen is no longer the one given.
wait_change() {  # session before [seconds]
    local deadline=$((SECONDS + ${3:-20}))
    while ((SECONDS < deadline)); do
        [[ $(screen_of "$1") != "$2" ]] && return 0
        sleep 0.05
    done
    return 1
}

# Escape closes the screen that shows the text. The next key waits until it
# has gone: the console reads an Escape with a key already behind it as one
# prefixed key, which a busy console would otherwise meet.
escape_from() {  # session text what
    tm send-keys -t "$1" Escape
    expect_gone "$1" "$2" "$3"
}

quit_yes() {  # session
    tm send-keys -t "$1" Escape
    expect_screen "$1" "Do you really want to quit ? (Y/N)" "the quit question"
    tm send-keys -t "$1" y
    expect_screen "$1" "console-exit=0" "yes to the quit question"
}

# Opens an entry of the Advanced main menu of controller n (0 the first) by
# its hot key and waits for the screen's title; 1 when a step did not show.
open_advanced() {  # session controller key title
    local i
    wait_for "$1" "Select Controller" || return 1
    for ((i = 0; i < $2; ++i)); do tm send-keys -t "$1" Down; done
    tm send-keys -t "$1" Enter
    wait_for "$1" "Express Setup" || return 1
    tm send-keys -t "$1" F4
    wait_for "$1" "Advanced Setup" || return 1
    tm send-keys -t "$1" "$3"
    wait_for "$1" "$4"
}

# The line k of the list in front (0 the first): to the top, then down.
goto_line() {  # session k
    local i
    tm send-keys -t "$1" C-Home
    for ((i = 0; i < $2; ++i)); do tm send-keys -t "$1" Down; done
}

# The drive menu of line k of the array drive list in front.
open_drive_menu() {  # session k
    goto_line "$1" "$2"
    tm send-keys -t "$1" Enter
    expect_screen "$1" "Build/Rebuild Progress" "the drive menu of line $2"
}

# The drives of a state as show tells them, without the clock and the counters.
drives_of() {  # state
    emu "$1" show | grep -E "^ *(array|mirror|logical|host) drive [0-9]+:" | grep -v "reads,"
}

# Opens Repair Array Drives from the Advanced menu; the summary must show
# the texts, then it is passed.
open_repair() {  # session summary-text ...
    local session=$1 text
    shift
    open_advanced "$session" 0 r "Summary" || { fail "no summary" "$session"; return 1; }
    for text in "$@"; do expect_screen "$session" "$text" "the summary"; done
    tm send-keys -t "$session" x
}

# Leaves Repair Array Drives while drives are still to repair: Escape asks
# "M3032", yes ends the screen.
cancel_repair() {  # session
    tm send-keys -t "$1" Escape
    expect_screen "$1" "Do you really want to cancel repairing? (Y/N)" "M3032"
    tm send-keys -t "$1" y
    expect_gone "$1" "Select Drive to repair" "the screen ends"
}

# Escapes through the screens back to the controller list and quits there;
# the quit check's windows of drives still building are left with Escape
# and their warning.
leave_and_quit() {  # session
    local i screen deadline
    for ((i = 0; i < 8; ++i)); do
        screen=$(screen_of "$1")
        grep -qF "Select Controller" <<<"$screen" && break
        tm send-keys -t "$1" Escape
        wait_change "$1" "$screen" || break
    done
    tm send-keys -t "$1" Escape
    deadline=$((SECONDS + 20))
    while ((SECONDS < deadline)); do
        screen=$(screen_of "$1")
        if grep -qF "Do you really want to quit ? (Y/N)" <<<"$screen"; then
            break
        elif grep -qF "WARNING: At least one array is not redundant yet !" <<<"$screen"; then
            tm send-keys -t "$1" x
            wait_gone "$1" "WARNING: At least one array" 2
        elif grep -qF "Press ESC to quit" <<<"$screen"; then
            tm send-keys -t "$1" Escape
            wait_gone "$1" "Press ESC to quit" 2
        fi
        sleep 0.05
    done
    expect_screen "$1" "Do you really want to quit ? (Y/N)" "the quit question"
    tm send-keys -t "$1" y
    expect_screen "$1" "console-exit=0" "yes to the quit question"
}

# The error display of a refused controller command shows; a key closes it.
error_box() {  # session what
    expect_screen "$1" "Error: Controller returned error code" "$2: the error display"
    tm send-keys -t "$1" x
    expect_gone "$1" "Controller returned error code" "$2: the error display closes"
}

# The test's exit status: 1 with the number of failed checks, else 0.
terminal_done() {
    if ((failures)); then
        echo "$failures terminal check(s) failed"
        exit 1
    fi
    echo "terminal checks passed"
    exit 0
}
