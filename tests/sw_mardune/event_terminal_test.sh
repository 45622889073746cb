#!/usr/bin/env bash
# The event log viewer in a real terminal on emulated controllers: the list
# newest first, one event in detail, clearing with F8, saving and clearing
# with F2 (header once, rows oldest first, every event of a long log), the
# Time column of events without time, and saves that must not count: a full
# file system, a symbolic link in place of the file, a refused clear.
set -u
console=$(realpath "${1:?usage: event_terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: event_terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

# Opens View Events of controller 0 in a new session run in folder dir.
open_events() {  # session state dir [console arguments ...]
    local session=$1 state=$2 dir=$3
    shift 3
    (cd "$dir" && start "$session" 80 25 "$state" "$console" "$@")
    expect_screen "$session" "Select Controller" "$session: the controller list"
    tm send-keys -t "$session" Enter
    expect_screen "$session" "View Events" "$session: the main menu"
    tm send-keys -t "$session" e
    expect_screen "$session" "Controller Events" "$session: View Events"
}

# From the event list back to the controller list, and the quit.
leave_events() {  # session
    tm send-keys -t "$1" Escape
    expect_screen "$1" "View Events" "$1: back in the main menu"
    tm send-keys -t "$1" Escape
    expect_screen "$1" "Select Controller" "$1: back in the controller list"
    quit_yes "$1"
}

# The screen line (1-based) on which a text first stands, 0 when nowhere.
line_of() {  # session text
    local n
    n=$(screen_of "$1" | grep -nF -- "$2" | head -1 | cut -d: -f1)
    echo "${n:-0}"
}

# --- The list, the detail, F8 and F2 on a failed array member ------------------
modern=$(preset modern)
emu "$modern" fail-disk 0 0 1 >/dev/null
# An event whose text carries percent signs, which nothing may read as a format.
emu "$modern" inject event --text "Cache 100% used, %s %d left" >/dev/null
dir=$work/modern
mkdir -p "$dir"
open_events ev "$modern" "$dir"
expect_screen ev "Ctr Time                     Cnt Evt Text" "the headline with the Time column"
expect_screen ev "Cache 100% used, %s %d left" "a percent sign shown as it is"
fail_line=$(line_of ev "Array Drive 0: FAIL state entered")
drive_line=$(line_of ev "Array Drive 0: Logical Drive 1 failed")
text_line=$(line_of ev "Cache 100% used")
((fail_line > 0 && drive_line > 0 && text_line > 0)) || fail "the three events are listed" ev
((text_line < fail_line && fail_line < drive_line)) ||
    fail "the newest event on top: text $text_line, FAIL $fail_line, drive $drive_line" ev

# Enter on the newest event: its text in the detail as it is, percent signs and all.
tm send-keys -t ev Enter
expect_screen ev "Adapter 0, Cache 100% used, %s %d left" "a percent sign in the detail"
tm send-keys -t ev x
expect_gone ev "Adapter 0, Cache" "a key closes the detail"

# Enter on the FAIL event (the second line): its detail, critical, in the error colours.
tm send-keys -t ev Down Enter
expect_screen ev "Severity: critical" "the detail's severity"
expect_screen ev "Type    : asynchronous" "the detail's type"
expect_screen ev "Origin  : Controller (cache service)" "the detail's origin"
expect_screen ev "Adapter 0, Array Drive 0: FAIL state entered" "the detail's text"
expect_screen ev "Time    : " "the detail's time line"
expect_colours ev "Severity: critical" "37 41 1" "a critical event in the error colours"
tm send-keys -t ev x
expect_gone ev "Severity: critical" "a key closes the detail"

# F8: no keeps the log, yes clears it.
tm send-keys -t ev F8
expect_screen ev "Do you really want to delete all entries? (Y/N)" "F8 asks"
tm send-keys -t ev n
expect_gone ev "delete all entries" "no to the question"
expect_screen ev "FAIL state entered" "no keeps the events"
expect_state "$modern" "Events: 3" "no keeps the log"

# F2 and Escape at the file prompt: nothing saved, nothing cleared.
tm send-keys -t ev F2
expect_screen ev "File: raidevent.log" "F2 asks for the file"
escape_from ev "File: " "Escape leaves the prompt"
expect_state "$modern" "Events: 3" "Escape at the prompt keeps the log"
[[ -e $dir/raidevent.log ]] && fail "Escape at the prompt writes no file" ev

# F2 and Enter: the file with its header, the rows oldest first, and the log empty.
tm send-keys -t ev F2
expect_screen ev "File: raidevent.log" "F2 again"
tm send-keys -t ev Enter
expect_screen ev "*** no events since last boot up / last event clearing ***" "saved and cleared"
expect_state "$modern" "Events: 0" "F2 clears the log"
log=$dir/raidevent.log
if [[ -f $log ]]; then
    [[ $(sed -n 1p "$log") == "Zor RAID Controller event log" ]] || fail "the header's first line: $(sed -n 1p "$log")" ev
    [[ $(sed -n 2p "$log") == "Time: "* ]] || fail "the header's time line" ev
    [[ $(sed -n 3p "$log") == "RX-8540RS on Local_Sys, [PCI 4/2], RAM 512 MB SDRAM/ECC, FW: 2.40.07-R1B3" ]] ||
        fail "the header's controller line: $(sed -n 3p "$log")" ev
    [[ $(sed -n 4p "$log") == "" ]] || fail "an empty line after the controller line" ev
    [[ $(sed -n 5p "$log") == "Ctr Time                     Cnt Evt Text"* ]] || fail "the column titles" ev
    mapfile -t rows < <(sed -n '6,$p' "$log")
    ((${#rows[@]} == 3)) || fail "three rows, not ${#rows[@]}" ev
    [[ ${rows[0]} == *"1  13 Array Drive 0: Logical Drive 1 failed" ]] || fail "the oldest row first: ${rows[0]}" ev
    [[ ${rows[1]} == *"1  14 Array Drive 0: FAIL state entered" ]] || fail "the second row: ${rows[1]}" ev
    [[ ${rows[2]} == *"Cache 100% used, %s %d left" ]] || fail "the percent text unchanged in the file: ${rows[2]}" ev
    [[ ${rows[0]} =~ ^\ \ 0\ [A-Z][a-z][a-z]\ [A-Z][a-z][a-z]\ [\ 0-9][0-9]\ [0-9:]{8}\ [0-9]{4}\ \ \ 1\ \ 13 ]] ||
        fail "a row's cells: ${rows[0]}" ev
else
    fail "F2 writes raidevent.log" ev
fi

# A second save appends rows only.
emu "$modern" fail-disk 0 0 2 >/dev/null
tm send-keys -t ev Escape
expect_screen ev "View Events" "back in the main menu"
tm send-keys -t ev e
expect_screen ev "Logical Drive 2 failed" "the new events"
tm send-keys -t ev F2
expect_screen ev "File: raidevent.log" "F2 once more"
tm send-keys -t ev Enter
expect_screen ev "*** no events since last boot up" "saved and cleared again"
if [[ -f $log ]]; then
    (($(grep -c "RAID Controller event log" "$log") == 1)) || fail "the header is written once" ev
    (($(grep -c "^Ctr " "$log") == 1)) || fail "the titles are written once" ev
    (($(grep -c "Logical Drive 2 failed" "$log") == 1)) || fail "the new rows appended" ev
    (($(grep -c "Logical Drive 1 failed" "$log") == 1)) || fail "the first rows kept" ev
fi
# Without events F2 and F8 do nothing: the Escape behind them leaves the
# list only if they were read and opened no file name or question to take it.
tm send-keys -t ev F2
tm send-keys -t ev F8
tm send-keys -t ev Escape
expect_screen ev "View Events" "the Escape behind F2 and F8 leaves the list"
expect_absent ev "File: " "F2 without events"
expect_absent ev "delete all entries" "F8 without events"
tm send-keys -t ev Escape
expect_screen ev "Select Controller" "back in the controller list"
quit_yes ev

# --- Events without a time: no Time column, unless in administrator mode -------
untimed=$(preset modern)
emu "$untimed" clock set 0 >/dev/null
emu "$untimed" fail-disk 0 0 1 >/dev/null
open_events ut "$untimed" "$work"
expect_screen ut "Ctr Cnt Evt Text" "no Time column for untimed events"
expect_screen ut "  0   1  14 Array Drive 0: FAIL state entered" "a line without its time"
tm send-keys -t ut Enter
expect_screen ut "Severity: critical" "the detail of an untimed event"
expect_absent ut "Time    :" "no time line in the detail"
tm send-keys -t ut x
leave_events ut
open_events ua "$untimed" "$work" -ZORADMIN
expect_screen ua "Ctr Time                     Cnt Evt Text" "the Time column in administrator mode"
leave_events ua

# --- 150 events: 100 listed, the 100th on top; F2 writes all 150 ---------------
many=$(preset modern)
emu "$many" inject event --text "Numbered event" --repeat 150 >/dev/null
expect_state "$many" "Events: 150" "150 distinct events"
dir=$work/many
mkdir -p "$dir"
open_events mn "$many" "$dir"
expect_screen mn "Numbered event #100 " "the 100th event read"
(($(line_of mn "Numbered event #100") == $(line_of mn "Ctr Time") + 1)) || fail "the 100th event on the first line" mn
expect_absent mn "Numbered event #101" "the 101st event is not read"
tm send-keys -t mn C-End
expect_screen mn "Numbered event #1 " "the first event at the end of the list"
tm send-keys -t mn F2
expect_screen mn "File: raidevent.log" "F2 on 150 events"
tm send-keys -t mn Enter
expect_screen mn "*** no events since last boot up" "150 events saved and cleared"
expect_state "$many" "Events: 0" "the log cleared after the save"
if [[ -f $dir/raidevent.log ]]; then
    rows=$(grep -c "Numbered event #" "$dir/raidevent.log")
    ((rows == 150)) || fail "150 rows written, not $rows" mn
    grep -n "Numbered event #" "$dir/raidevent.log" | head -1 | grep -qF "Numbered event #1" ||
        fail "the first event read is the first row" mn
    tail -1 "$dir/raidevent.log" | grep -qF "Numbered event #150" || fail "the last row is the 150th event" mn
else
    fail "F2 on 150 events writes the file" mn
fi
leave_events mn

# --- Saves that fail keep the log ------------------------------------------------
# A symbolic link where the file would be is not followed.
linked=$(preset modern)
emu "$linked" fail-disk 0 0 1 >/dev/null
dir=$work/linked
mkdir -p "$dir"
echo "keep me" >"$work/target"
ln -s "$work/target" "$dir/raidevent.log"
open_events ln "$linked" "$dir"
tm send-keys -t ln F2
expect_screen ln "File: raidevent.log" "F2 with a link in place"
tm send-keys -t ln Enter
expect_screen ln "Could not open file." "the link is refused"
expect_screen ln "Saving aborted." "the save is aborted"
[[ $(cat "$work/target") == "keep me" ]] || fail "the link's target is unchanged" ln
expect_state "$linked" "Events: 2" "a refused file keeps the log"
tm send-keys -t ln x
expect_screen ln "FAIL state entered" "the events are still listed"

# A refused clear shows its error and the events stay.
emu "$linked" fault add --ioctl 0x4A08 --opcode 254 --errno 5 >/dev/null
tm send-keys -t ln F8
expect_screen ln "delete all entries" "F8 with the clear refused"
tm send-keys -t ln y
expect_screen ln "Error: Return code = 0x" "the refused clear is shown"
tm send-keys -t ln x
expect_screen ln "FAIL state entered" "the events stay after a refused clear"
expect_state "$linked" "Events: 2" "the refused clear keeps the log"
leave_events ln

# A full file system: the rows do not fit, nothing counts as saved.
if unshare -m true 2>/dev/null; then
    full=$(preset modern)
    emu "$full" inject event --text "Numbered event" --repeat 150 >/dev/null
    dir=$work/full
    mkdir -p "$dir"
    cat >"$work/on_small_fs.sh" <<EOF
#!/bin/sh
# The console in a folder of its own on an 8 KB file system.
mount --make-rprivate / && mount -t tmpfs -o size=8k tmpfs "$dir" && cd "$dir" && exec "$console"
EOF
    chmod +x "$work/on_small_fs.sh"
    (cd "$dir" && start fs 80 25 "$full" unshare -m "$work/on_small_fs.sh")
    expect_screen fs "Select Controller" "the console on a small file system"
    tm send-keys -t fs Enter
    expect_screen fs "View Events" "fs: the main menu"
    tm send-keys -t fs e
    expect_screen fs "Numbered event #100" "fs: View Events"
    tm send-keys -t fs F2
    expect_screen fs "File: raidevent.log" "F2 on a full file system"
    tm send-keys -t fs Enter
    expect_screen fs "Could not open file." "a failed write is reported"
    expect_state "$full" "Events: 150" "a failed write keeps the log"
    tm send-keys -t fs x
    expect_screen fs "Numbered event #100" "the events are still listed"
    leave_events fs
else
    echo "no mount namespaces here: the full file system is not tried"
fi

terminal_done
