#!/usr/bin/env bash
# Runs the window library's demo program in a real terminal (a private tmux
# server) and checks what the terminal shows: glyphs, colours, key codes,
# the widgets driven by keys, the size check and the terminal's state after
# the program ends.
set -u
demo=${1:?usage: terminal_test.sh <demo program>}
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup

# Polls until the terminal cursor is at "x y" and visible (1) or not (0).
wait_cursor() {  # session "x y visible" what [seconds]
    local deadline=$((SECONDS + ${4:-10})) got=
    while ((SECONDS < deadline)); do
        got=$(tm display-message -p -t "$1" '#{cursor_x} #{cursor_y} #{cursor_flag}' 2>/dev/null)
        [[ $got == "$2" ]] && return 0
        sleep 0.05
    done
    fail "$3: cursor at $got, expected $2" "$1"
    return 1
}

# Starts the demo in a new session of the given size; extra arguments are
# environment settings for it.
start() {  # session columns lines [VAR=value ...]
    local session=$1 columns=$2 lines=$3
    shift 3
    tm -u new-session -d -s "$session" -x "$columns" -y "$lines" \
        "env LANG=C.UTF-8 LC_ALL=C.UTF-8 $* '$demo'; echo demo-exit=\$?; sleep 600"
}

# --- A terminal of the console's size -------------------------------------
start main 80 25
if wait_for main "Ready. Press q to quit."; then
    expect_screen main "┌──────" "single frame corner and line"
    expect_screen main "Glyphs: ☺♥é▓" "code-page glyphs"
    expect_screen main "↑↓→←ßπ" "arrows and Greek letters"
    # Light shade is a blank on terminals other than linux and cons25.
    tm capture-pane -p -t main | sed -n 1p | grep -qE '^ +Pavona demo *$' ||
        fail "light shade background should be blank" main

    colours=$(tm capture-pane -p -e -t main)
    [[ $(sgr_before "$colours" "Red on cyan") == "31 46 0" ]] ||
        fail "attribute 0x34 is not red on cyan: $(sgr_before "$colours" "Red on cyan")" main
    [[ $(sgr_before "$colours" "Bright white on blue") == "37 44 1" ]] ||
        fail "attribute 0x1F is not bright white on blue: $(sgr_before "$colours" "Bright white on blue")" main

    tm send-keys -t main Escape
    expect_screen main "Key #1: 27." "a lone Escape"
    tm send-keys -t main Escape a
    expect_screen main "Key #2: 353." "Escape and a at once"
    tm send-keys -t main Down
    expect_screen main "Key #3: 258." "cursor down"
    tm send-keys -t main DC
    expect_screen main "Key #4: 328." "Delete"
    tm send-keys -t main IC
    expect_screen main "Key #5: 329." "Insert"
    tm send-keys -t main C-Left
    expect_screen main "Key #6: 520." "Ctrl+Left"
    tm send-keys -t main M-Up  # an extended code curses numbers freely: dropped
    # Resizes arrive as events that are dropped, not as keys.
    tm resize-window -t main -x 70 -y 20
    sleep 0.2
    tm resize-window -t main -x 80 -y 25
    tm send-keys -t main x
    expect_screen main "Key #7: 120." "a key after the resizes"

    tm send-keys -t main q
    if wait_for main "demo-exit=0"; then
        state=$(tm display-message -p -t main '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}')
        [[ $state == "0 1 0 0" ]] ||
            fail "terminal not restored (alternate screen, cursor, cursor keys, keypad): $state" main
    else
        fail "q did not end the demo" main
    fi
else
    fail "the demo did not start" main
fi

# --- The widgets ------------------------------------------------------------
start widgets 80 25
if wait_for widgets "Ready. Press q to quit."; then
    # A menu driven with arrows and hot keys. Print is disabled and Hidden
    # is hidden: down from Save goes past both, and their hot keys do nothing.
    tm send-keys -t widgets m
    expect_screen widgets "│Save as│" "the menu"
    tm capture-pane -p -t widgets | grep -q "Hidden" && fail "a hidden item is shown" widgets
    tm send-keys -t widgets Down
    expect_colours widgets "ave " "30 47 0" "the highlight, black on light grey"
    tm send-keys -t widgets Down Enter
    expect_screen widgets "Menu result: 6." "down past separator, disabled and hidden items"
    tm send-keys -t widgets m Up Enter
    expect_screen widgets "Menu result: 7." "up on the first item wraps to the last"
    tm send-keys -t widgets m p h s
    expect_screen widgets "Menu result: 2." "hot keys (disabled and hidden ones ignored)"
    tm send-keys -t widgets m Escape
    expect_screen widgets "Menu result: -1." "Escape leaves the menu"

    # A list scrolled with PgDn and End.
    tm send-keys -t widgets l
    expect_screen widgets "│Entry 009" "the list"
    tm send-keys -t widgets NPage
    expect_screen widgets "│Entry 019" "page down"
    tm capture-pane -p -t widgets | grep -q "Entry 009" && fail "page down left line 9 on the screen" widgets
    tm capture-pane -p -t widgets | grep -q "│No.  Name" || fail "the headline scrolled away" widgets
    tm send-keys -t widgets End
    expect_colours widgets "Entry 019" "30 47 0" "End highlights the last entry"
    tm send-keys -t widgets Enter
    expect_screen widgets "List result: 19 top 10." "Enter after PgDn and End"

    # An input edited with Delete, Insert and the word keys; the cursor
    # stands in the field (which starts at column 18 of row 16) meanwhile.
    tm send-keys -t widgets i
    expect_screen widgets "Name: alpha beta gamma" "the input box"
    wait_cursor widgets "18 16 1" "start of the edit"
    tm send-keys -t widgets End
    wait_cursor widgets "34 16 1" "End"
    tm send-keys -t widgets C-Left
    wait_cursor widgets "29 16 1" "Ctrl+Left"
    tm send-keys -t widgets DC
    expect_screen widgets "Name: alpha beta amma " "Delete"
    tm send-keys -t widgets IC G
    expect_screen widgets "Name: alpha beta Gamma " "Insert, then a letter"
    wait_cursor widgets "30 16 1" "after the inserted letter"
    tm send-keys -t widgets C-Left C-Left
    wait_cursor widgets "24 16 1" "two words left"
    tm send-keys -t widgets C-DC
    expect_screen widgets "Name: alpha Gamma " "Ctrl+Delete"
    tm send-keys -t widgets C-Right
    wait_cursor widgets "24 16 1" "Ctrl+Right in the last word stays"
    tm send-keys -t widgets Enter
    expect_screen widgets "Input result: [alpha Gamma] key 13 mode 1." "the edited text"
    wait_cursor widgets "0 0 0" "the cursor is hidden again after the edit"

    # A message box waits for Y or N only.
    tm send-keys -t widgets b
    expect_screen widgets "Delete everything ?" "the message box"
    tm send-keys -t widgets y x N
    expect_screen widgets "Box result: 78." "only Y and N end the box"
    tm capture-pane -p -t widgets | grep -q "Delete everything" && fail "the box stays after its key" widgets

    # A progress bar of 20 cells at 53 %: ten full cells and a half one.
    tm send-keys -t widgets p
    expect_screen widgets "│██████████▌·········│" "the progress bar"
    expect_screen widgets "─Copy─" "the progress bar's title"
    tm send-keys -t widgets a
    expect_screen widgets "Progress shown." "a key closes the progress bar"

    tm send-keys -t widgets q
    expect_screen widgets "demo-exit=0" "q after the widgets"
else
    fail "the demo did not start for the widgets" widgets
fi

# --- Too small a terminal ---------------------------------------------------
start small 60 20
expect_screen small "Terminal too small: 60x20, need 80x25" "size check"
expect_screen small "demo-exit=2" "size check status"
state=$(tm display-message -p -t small '#{alternate_on} #{cursor_flag}')
[[ $state == "0 1" ]] || fail "terminal not restored after the size check: $state" small

# --- The linux console's shade mode ----------------------------------------
start linux 80 25 TERM=linux
if wait_for linux "Ready. Press q to quit."; then
    tm capture-pane -p -t linux | sed -n 2p | grep -qE '^▒{80}$' ||
        fail "light shade should show as the board character under TERM=linux" linux
    tm send-keys -t linux q
    expect_screen linux "demo-exit=0" "q under TERM=linux"
else
    fail "the demo did not start under TERM=linux" linux
fi

terminal_done
