#!/usr/bin/env bash
# Runs View Statistics of the configuration console in a real terminal (a
# private tmux server) on the emulated controller's busy world, whose clock
# stands until the test moves it: the host drive rates and their total
# under a steady and a varying load, the scale keys and the scrolling, the
# logical, physical and cache windows, the sample rate in both modes, the
# log files, refused statistics requests, and the bar glyphs.
set -u
console=$(realpath "${1:?usage: stat_terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: stat_terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

# Line n (from 1) of a session's screen.
line_of() { screen_of "$1" | sed -n "${2}p"; }
# The first line that begins with the text.
first_line() { screen_of "$1" | grep -m1 -- "^$2"; }
# Waits until the foot line has counted at least n samples.
wait_samples() {  # session n [seconds]
    local deadline=$((SECONDS + ${3:-15})) got
    while ((SECONDS < deadline)); do
        got=$(screen_of "$1" | grep -o 'Samples: [0-9]*' | grep -o '[0-9]*$')
        [[ -n $got ]] && ((got >= $2)) && return 0
        sleep 0.1
    done
    fail "fewer than $2 samples were taken" "$1"
    return 1
}
# Opens the statistics menu of the selected controller from the list.
open_statistics() {  # session
    expect_screen "$1" "Select Controller" "the controller list"
    tm send-keys -t "$1" Enter
    expect_screen "$1" "Express Setup" "the main menu"
    tm send-keys -t "$1" t
    expect_screen "$1" " View Statistics " "the statistics menu"
}
# From the statistics menu back to the controller list, then quits.
leave() {  # session
    escape_from "$1" " View Statistics " "Escape leaves the statistics menu"
    tm send-keys -t "$1" Escape
    expect_screen "$1" "Select Controller" "Escape returns to the controller list"
    quit_yes "$1"
}
# Empties an input field and types the text into it.
type_field() {  # session text
    # shellcheck disable=SC2046
    tm send-keys -t "$1" End $(printf 'BSpace %.0s' $(seq 1 66))
    [[ -n $2 ]] && tm send-keys -t "$1" -l "$2"
    tm send-keys -t "$1" Enter
}

# --- Host drives under a steady load -----------------------------------------
state=$(preset busy)
emu "$state" load 0 steady
start host 80 25 "$state" "$console"
open_statistics host
tm send-keys -t host Enter
expect_screen host "Host Drive Statistics" "Enter opens the host drive window"
expect_screen host "Host Drive:   0 Name: DATABASE  Size:    69464 MB" "host drive 0, its eight-character name"
expect_screen host "Ctr: RX-6530RS on" "the foot line"
wait_samples host 1
expect_screen host "Read:        0     0" "no load while the clock stands"
emu "$state" clock advance 2
expect_screen host "Read:       98    12" "host drive 0 reads after two seconds"
expect_screen host "Write:      24     6" "host drive 0 writes"
# The total of all six host drives, the two beyond the window included.
expect_screen host "Read:      882   108" "the total of the reads"
expect_screen host "Write:     176    44" "the total of the writes"
samples=$(screen_of host | grep -o 'Samples: [0-9]*' | grep -o '[0-9]*$')
wait_samples host $((samples + 2))
[[ $(first_line host "Read:") == "Read:       98    12"* ]] || fail "the rates are not kept while the clock stands" host
expect_state "$state" "host drive 0: 24 reads, 12 writes, 384 sectors read, 96 written" "the emulator counted two seconds"

# A varying load: successive intervals of the same length differ.
emu "$state" load 0 varying
emu "$state" clock advance 2
expect_gone host "Read:       98    12" "the varying load moves host drive 0"
first=$(first_line host "Read:")
emu "$state" clock advance 2
wait_gone host "$first" || fail "a second varying interval shows the same rates: $first" host
expect_state "$state" "load: varying" "the emulator's load"

# The scale: step 4 shows MB/s in halves; left to step 0 and no further.
expect_screen host " 0.0  0.5  1.0" "the axis at step 4"
tm send-keys -t host Left Left Left Left
expect_screen host " 0   20   40" "the axis at step 0"
expect_screen host "KB/s" "kilobytes at step 0"
tm send-keys -t host Left
expect_stays host " 0   20   40" "left at step 0 changes nothing"
for _ in $(seq 1 10); do tm send-keys -t host Right; done
expect_screen host " 0   50   100  150" "step 10"
tm send-keys -t host Right
expect_stays host " 0   50   100  150" "right at step 10 changes nothing"
expect_absent host "GB/s" "step 11 is not reached by keys"
# Bars: a value fills whole cells, its peak stays shaded behind it.
tm send-keys -t host Left Left Left Left Left Left Left Left Left Left
expect_screen host " 0   20   40" "back at step 0"
expect_screen host "█" "the bars fill with full blocks"
# Half the middle load on host drive 0: its bar falls back behind its peak.
emu "$state" load 0 0 6 3
emu "$state" clock advance 2
expect_screen host "Read:       49     6 ████████████▒" "12 full cells of 49 KB/s, then the peak in medium shade"
[[ $(first_line host "Read:") =~ ^Read:\ +49\ +6\ (█){12}(▒)+\ *$ ]] || fail "the bar ends with its peak: $(first_line host "Read:")" host

# Scrolling: four of six host drives fit; the arrows follow.
[[ $(line_of host 21) == " ↓"* ]] || fail "the down arrow at the last bar row" host
[[ $(line_of host 7) == "  "* ]] || fail "no up arrow at the start" host
tm send-keys -t host Down
expect_screen host "Host Drive:   9 Name: BIGBLOCK" "Down shows the fifth host drive"
expect_gone host "Host Drive:   0 Name" "the first goes"
[[ $(line_of host 7) == " ↑"* ]] || fail "the up arrow after scrolling" host
tm send-keys -t host Down
expect_screen host "Host Drive:  10 Name: LOGS" "Down shows the last host drive"
sleep 0.3
[[ $(line_of host 21) != " ↓"* ]] || fail "the down arrow stays at the end" host
# The Up behind Down at the end lets the last host drive go only if Down
# was read and moved nothing.
tm send-keys -t host Down
tm send-keys -t host Up
expect_gone host "Host Drive:  10 Name: LOGS" "Up after Down at the end"
expect_screen host "Host Drive:   5 Name: ARCHIVE" "Down at the end changes nothing"
tm send-keys -t host PPage
expect_screen host "Host Drive:   0 Name: DATABASE" "PgUp goes back to the start"
expect_gone host "Host Drive:  10 Name" "the last goes"
tm send-keys -t host NPage
expect_screen host "Host Drive:  10 Name: LOGS" "PgDn shows the last page"
expect_gone host "Host Drive:   3 Name" "PgDn moves by the drives left"
tm send-keys -t host Up
expect_screen host "Host Drive:   3 Name: MAIL" "Up moves back one"

# The other windows.
tm send-keys -t host Escape
expect_screen host " View Statistics " "Escape returns to the menu"
tm send-keys -t host l
expect_screen host "Logical Drive Statistics" "the logical drive window"
expect_screen host "Log. Drive: 0   Name:" "logical drive 0"
tm send-keys -t host Escape
expect_screen host " View Statistics " "back in the menu"
tm send-keys -t host p
expect_screen host "Physical Drive Statistics" "the physical drive window"
expect_screen host "SCSI-A ID:0   KESTREL KS3607LW  Size:  34732 MB" "the first disk: its channel, ID and name"
emu "$state" load 0 steady
emu "$state" clock advance 2
wait_samples host 2
tm send-keys -t host Escape
expect_screen host " View Statistics " "back in the menu"
tm send-keys -t host c
expect_screen host "Cache statistics" "the cache window"
expect_screen host "Read  Hits:" "the read hits"
expect_screen host "Dirty Buffers:" "the dirty buffers"
expect_absent host "Parity" "no parity cache outside administrator mode"
emu "$state" clock advance 2
expect_screen host " 75%" "three reads in four hit the cache under the steady load"
expect_screen host " 50%" "every second write hits"
expect_screen host " 25%" "a quarter of the buffers are dirty"
tm send-keys -t host Escape
expect_screen host " View Statistics " "back in the menu"
expect_absent host "Driver statistics" "no driver entry outside administrator mode"

# Sample rate in seconds: 2 shown, 11 refused, 5 taken.
tm send-keys -t host s
expect_screen host "New Sample Rate (in sec.): 2" "the rate in seconds"
type_field host 11
expect_screen host "Sample rate must be between 1 and 10 !" "11 is refused"
tm send-keys -t host x
expect_screen host "New Sample Rate (in sec.): 11" "the question again, with the text as typed"
type_field host 5
expect_gone host "New Sample Rate" "5 is taken"
tm send-keys -t host h
wait_samples host 0
start_time=$SECONDS
wait_samples host 1 12
(( SECONDS - start_time >= 4 )) || fail "a sample came before five seconds" host
tm send-keys -t host Escape
expect_screen host " View Statistics " "the window ends"
leave host

# --- Log files -------------------------------------------------------------------
state=$(preset busy)
emu "$state" load 0 steady
start log 80 25 "$state" "$console"
open_statistics log
tm send-keys -t log o
expect_screen log "On" "the logging menu"
tm send-keys -t log Down Enter
tm send-keys -t log h
expect_screen log "Logfile: hoststat.log" "the log file question with its default"
type_field log "$work/host.log"
expect_screen log "Log: On" "logging on"
for n in 1 2 3; do
    wait_samples log $n
    emu "$state" clock advance 2
done
wait_samples log 4
tm send-keys -t log Escape
expect_screen log " View Statistics " "the window ends"
log="$work/host.log"
if [[ -f $log ]]; then
    grep -qx "Host Drive Statistics" "$log" || fail "the log's title" log
    grep -q "^Controller: RX-6530RS on " "$log" || fail "the log's controller" log
    grep -q "^Time:       " "$log" || fail "the log's time" log
    grep -qF "$(printf 'D1:\tHost Drive:   0 Name: DATABASE  Size:    69464 MB')" "$log" || fail "the first drive's line" log
    grep -qF " Time [ms]   D1 Read    D1 Wrt   D2 Read    D2 Wrt" "$log" || fail "the column heads" log
    grep -qF "  Sum Read   Sum Wrt" "$log" || fail "the sum heads" log
    rows=$(grep -cE '^ {0,9}[0-9]+( +[0-9]+){14}$' "$log")
    ((rows >= 4)) || { fail "a row per sample: $rows rows" log; cat "$log"; }
    grep -qE '^      2000        98        24' "$log" || { fail "a row of two seconds with host drive 0's rates" log; cat "$log"; }
else
    fail "no log file was written" log
fi

# An emptied name: no file, and logging is off from the first sample on.
tm send-keys -t log l
expect_screen log "Logfile: logstat.log" "the logical drive log's default"
type_field log ""
expect_screen log "Logical Drive Statistics" "the window runs without a log"
wait_samples log 1
expect_screen log "Log: Off" "logging is off"
tm send-keys -t log Escape
expect_screen log " View Statistics " "back in the menu"
[[ -e logstat.log || -e "$work/logstat.log" ]] && fail "an emptied name wrote a file" log

# A symbolic link in the log's place is not followed.
echo "keep this" >"$work/target"
ln -s "$work/target" "$work/link.log"
tm send-keys -t log h
expect_screen log "Logfile: hoststat.log" "the question again"
type_field log "$work/link.log"
expect_screen log "Host Drive Statistics" "the window runs"
wait_samples log 1
expect_screen log "Log: Off" "a link turns logging off"
tm send-keys -t log Escape
[[ $(cat "$work/target") == "keep this" ]] || fail "the link's target was written" log
expect_screen log " View Statistics " "the window ends"
leave log

# --- Administrator mode --------------------------------------------------------------
state=$(preset busy)
emu "$state" load 0 steady
start admin 80 25 "$state" "$console" -zoradmin
open_statistics admin
expect_screen admin "Driver statistics" "the driver entry in administrator mode"
tm send-keys -t admin s
expect_screen admin "New Sample Rate (in 1/10s): 20" "the rate in tenths"
type_field admin 101
expect_screen admin "Sample rate must be between 1 and 100 !" "101 is refused"
tm send-keys -t admin x
type_field admin 100
expect_gone admin "New Sample Rate" "100 is taken"
tm send-keys -t admin s
expect_screen admin "New Sample Rate (in 1/10s): 100" "the rate kept"
type_field admin 10
tm send-keys -t admin c
expect_screen admin "Parity" "the parity cache beside the data cache"
expect_screen admin "Cache Buffers: Used:" "the buffer figures"
tm send-keys -t admin Escape
expect_screen admin " View Statistics " "back in the menu"
tm send-keys -t admin d
expect_screen admin "Driver statistics" "the driver window"
expect_screen admin "Current io count:                 0" "the driver figures stay 0"
expect_screen admin "Maximal scatter/gather count:     0" "the last figure"
wait_samples admin 2
expect_screen admin "Current io count:                 0" "still 0 after samples"
tm send-keys -t admin Escape
expect_screen admin " View Statistics " "the window ends"
leave admin

# --- Refused statistics requests -------------------------------------------------------
# Without the controller answer (0x3E) the console takes the combined answer.
state=$(preset busy)
emu "$state" load 0 steady
emu "$state" fault add --ioctl 0x4A00 --opcode 0x3E --status 0x20
start combined 80 25 "$state" "$console"
open_statistics combined
tm send-keys -t combined Enter
expect_screen combined "Host Drive Statistics" "the host drive window"
wait_samples combined 1
emu "$state" clock advance 2
expect_screen combined "Read:       98    12" "the combined answer carries the same rates"
tm send-keys -t combined Escape
expect_screen combined " View Statistics " "the window ends"
leave combined
# A refused logical drive request ends the pass: the rates stay as they were.
state=$(preset busy)
emu "$state" load 0 steady
emu "$state" fault add --ioctl 0x4A00 --opcode 0x3D --status 0x20
start refused 80 25 "$state" "$console"
open_statistics refused
tm send-keys -t refused Enter
expect_screen refused "Host Drive Statistics" "the host drive window"
wait_samples refused 1
emu "$state" clock advance 2
n=$(screen_of refused | grep -o 'Samples: [0-9]*' | grep -o '[0-9]*$')
wait_samples refused $((n + 2))
[[ $(first_line refused "Read:") == "Read:        0     0"* ]] || fail "a refused pass changed the rates" refused
tm send-keys -t refused Escape
expect_screen refused " View Statistics " "the window ends"
leave refused

# --- Entries without anything to show ----------------------------------------------------
# Controller 1 holds only an enclosure's processor: the drive entries are disabled.
state=$(preset busy)
start empty 80 25 "$state" "$console"
expect_screen empty "Select Controller" "the controller list"
tm send-keys -t empty Down
open_statistics empty
expect_colours empty "Host Drives" "30 44 1" "no host drives: disabled"
expect_colours empty "Logical Drives" "30 44 1" "no logical drives: disabled"
expect_colours empty "Physical Drives" "30 44 1" "no disks: disabled"
# The Enter behind the hot keys opens the cache window only if they were
# read and opened nothing that took it.
tm send-keys -t empty h p
tm send-keys -t empty Enter
expect_screen empty "Read  Hits:" "the cache entry is the first that can be chosen"
expect_absent empty "Drive Statistics" "the hot keys of disabled entries do nothing"
escape_from empty "Read  Hits:" "the cache window ends"
leave empty

# A world of free disks only: the host and logical drive entries are disabled.
start wide 80 25 "$(preset wide)" "$console"
open_statistics wide
expect_colours wide "Host Drives" "30 44 1" "no host drives: disabled"
expect_colours wide "Logical Drives" "30 44 1" "no logical drives: disabled"
tm send-keys -t wide Enter
expect_screen wide "Physical Drive Statistics" "the physical drives are the first entry that can be chosen"
tm send-keys -t wide Escape
expect_screen wide " View Statistics " "the window ends"
leave wide

# Firmware that knows only the combined answer, on the real clock.
start legacy 80 25 "$(preset legacy)" "$console"
open_statistics legacy
tm send-keys -t legacy Enter
expect_screen legacy "Host Drive Statistics" "the host drive window"
wait_samples legacy 2
[[ $(first_line legacy "Read:") != "Read:        0     0"* ]] || fail "the combined answer gives no rates" legacy
tm send-keys -t legacy Escape
expect_screen legacy " View Statistics " "the window ends"
leave legacy

terminal_done
