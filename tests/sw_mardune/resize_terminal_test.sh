#!/usr/bin/env bash
# Runs the configuration console in a real terminal (a private tmux server)
# that is resized while it runs: the console keeps its 80x25 screen whole,
# blank beyond it on a larger terminal; a terminal smaller than that shows one
# line and drops keys until it is large enough again, when the screen comes
# back as it was. On a terminal without colours (vt100) the current line is
# in reverse video, in the colour and the monochrome set.
set -u
console=$(realpath "${1:?usage: resize_terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: resize_terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

# Beyond the 80x25 screen nothing is drawn: every line of the screen ends at
# column 80 (blanks in other colours would show in the capture), and the
# lines below it are empty.
expect_blank_beyond() {  # session what
    local deadline=$((SECONDS + 10)) line plain n bad
    while ((SECONDS < deadline)); do
        bad=0
        n=0
        while IFS= read -r line; do
            n=$((n + 1))
            plain=$(sed $'s/\e\\[[0-9;]*m//g; s/[\x0e\x0f]//g' <<<"$line")
            if ((n <= 25)); then ((${#plain} <= 80)) || bad=1; else [[ -z $plain ]] || bad=1; fi
        done < <(whole_screen "$1" -e)
        ((bad == 0 && n > 25)) && return 0
        sleep 0.05
    done
    fail "$2: the terminal beyond the 80x25 screen is not blank" "$1"
}

too_small() {  # columns lines
    echo "terminal too small: needs 80x25, has $1x$2"
}

state=$(preset default)
start list 80 25 "$state" "$console"
if wait_for list "Kelda Storage Solutions"; then
    list_text=$(whole_screen list)
    list_escapes=$(whole_screen list -e)

    # Larger: the same screen at the top left, nothing beyond it.
    resize list 100 30
    expect_whole_screen list "$list_text" "grown to 100x30"
    expect_blank_beyond list "grown to 100x30"

    # Smaller: one line, and keys do nothing, not even F10 or Escape.
    resize list 60 20
    expect_whole_screen list "$(too_small 60 20)" "shrunk to 60x20"
    tm send-keys -t list F10 Down Escape
    expect_stays list "$(too_small 60 20)" "keys while too small"
    resize list 40 12
    expect_screen list "terminal too small: needs 80x25, has" "shrunk to 40x12"
    expect_screen list "40x12" "the message breaks at a blank"
    [[ $(whole_screen list | sed -n 1p) == "terminal too small: needs 80x25, has" ]] ||
        fail "the message's first line at 40 columns" list
    resize list 79 30
    expect_screen list "$(too_small 79 30)" "one column too narrow"

    # Back to 80x25: everything as it was, colours and highlighted line too.
    resize list 80 25
    expect_whole_screen list "$list_text" "back to 80x25"
    expect_whole_screen list "$list_escapes" "back to 80x25, in the same colours" -e
    expect_absent list "Do you really want to quit" "the dropped Escape asked nothing"

    # The keys work again, and a menu opened over the list survives a shrink.
    tm send-keys -t list Down
    expect_bar list " 1   RX-" "Down after the resizes"
    tm send-keys -t list Enter
    expect_screen list "Express Setup" "the main menu"
    menu_text=$(whole_screen list)
    resize list 70 20
    expect_screen list "$(too_small 70 20)" "shrunk under the main menu"
    resize list 100 30
    expect_whole_screen list "$menu_text" "the main menu at 100x30"
    expect_blank_beyond list "the main menu at 100x30"
    tm send-keys -t list Escape
    expect_screen list "Select Controller" "Escape from the main menu at 100x30"

    # F10 on a larger terminal rebuilds the 80x25 frame, in monochrome.
    tm send-keys -t list F10
    expect_colours list "v2.16.6" "37 40 0" "F10 at 100x30: monochrome"
    expect_blank_beyond list "the monochrome frame at 100x30"
    resize list 80 25
    expect_colours list "v2.16.6" "37 40 0" "monochrome after the resize"
    quit_yes list
    expect_restored list
else
    fail "the console did not start" list
fi

# --- A terminal without colours --------------------------------------------
start_env mono 80 25 "$(preset default)" TERM=vt100 "$console"
if wait_for mono "Kelda Storage Solutions"; then
    expect_video mono " 0   RX-" "0 0 1" "vt100, colour set: the current line in reverse video"
    expect_video mono " 1   RX-" "1 0 0" "vt100, colour set: the other line in bold"
    expect_video mono "Kelda RAID Console" "0 0 1" "vt100, colour set: the header as a bar"
    tm send-keys -t mono Down
    expect_video mono " 1   RX-" "0 0 1" "vt100: the current line follows Down"
    expect_video mono " 0   RX-" "1 0 0" "vt100: the line left is bold again"
    # The digit 0 acts as F10 (vt100 has no F10 key).
    tm send-keys -t mono 0
    expect_video mono "Kelda RAID Console" "0 0 0" "vt100, monochrome set: a plain header"
    expect_video mono " 1   RX-" "0 0 1" "vt100, monochrome set: the current line in reverse video"
    expect_video mono " 0   RX-" "1 0 0" "vt100, monochrome set: the other line in bold"
    quit_yes mono
else
    fail "the console did not start under TERM=vt100" mono
fi

terminal_done
