#!/usr/bin/env bash
# The firmware update in a real terminal on emulated controllers, with image
# files the emulator's control program writes: the update of a controller to
# a new version (the file list, the question, the completion, the list and
# the emulator's flash afterwards), the refusals, no to the question, the
# faults of each step of the update, the update offered for too old a
# firmware and the old flash protocol.
set -u
usage="usage: firmware_terminal_test.sh <mardune> <rqdxemu>"
console=$(realpath "${1:?$usage}")
emulator=$(realpath "${2:?$usage}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root
tm new-session -d -s keep "sleep 3600"

# A folder of its own with an image for controller ctl of the state.
image_dir() {  # state ctl [firmware-image options ...]
    local dir
    dir=$(mktemp -d -p "$work" img.XXXXXX)
    emu "$1" firmware-image "$2" "$dir" "${@:3}" >/dev/null || { echo "FAIL: firmware-image $*"; failures=$((failures + 1)); }
    echo "$dir"
}

# The Configure Controller menu of the state's first controller, then its
# firmware update entry with the directory typed in.
open_update() {  # session state dir [keywords ...]
    local session=$1 state=$2 dir=$3
    shift 3
    start "$session" 80 25 "$state" "$console" "$@"
    expect_screen "$session" "Select Controller" "the controller list"
    tm send-keys -t "$session" Enter
    # Firmware older than x.33 is offered the update at once; any other
    # opens the main menu. Whichever comes first tells.
    local deadline=$((SECONDS + 20))
    while ((SECONDS < deadline)); do
        screen_of "$session" | grep -qF -e "Do you want to upgrade the Firmware now? (Y/N)" -e "Express Setup" && break
        sleep 0.05
    done
    if screen_of "$session" | grep -qF "Do you want to upgrade the Firmware now? (Y/N)"; then
        tm send-keys -t "$session" y
    else
        expect_screen "$session" "Express Setup" "the main menu"
        tm send-keys -t "$session" F4
        expect_screen "$session" "Advanced Setup" "the Advanced main menu"
        tm send-keys -t "$session" c
        expect_screen "$session" "Controller Settings" "the Configure Controller menu"
        tm send-keys -t "$session" f
    fi
    expect_screen "$session" "Path: " "the directory question"
    tm send-keys -t "$session" -l "$dir"
    tm send-keys -t "$session" Enter
}

# Escape by Escape back to the controller list.
back_to_list() {  # session
    local i
    for ((i = 0; i < 5; ++i)); do
        screen_of "$1" | grep -qF "Select Controller" && ! screen_of "$1" | grep -qF "Select Firmware File" &&
            return 0
        tm send-keys -t "$1" Escape
        wait_gone "$1" "Select Firmware File" 1
    done
}

# --- modern: an update to 2.41 -------------------------------------------------
modern=$(preset modern)
dir=$(image_dir "$modern" 0 --version 2.41 --build 0x1C2)
open_update up "$modern" "$dir"
expect_screen up " Select Firmware File " "the file list"
expect_screen up "Name           Description                Version" "the list's headline"
expect_screen up "KRX_V9FW.001   RAID-1          Firmware   2.41.00-N1C2" "the image's line"
expect_state "$modern" "flash closed" "the search leaves the flash closed"
tm send-keys -t up Enter
expect_screen up "Do you really want to update the firmware ? (Y/N)" "the programming question"
expect_state "$modern" "flash open" "the preparation opens the flash"
tm send-keys -t up y
expect_screen up "Firmware update completed." "the completion"
expect_screen up "You must reboot the system to activate the new firmware." "the completion's second line"
expect_state "$modern" "flash firmware: image 2.41.00" "the flash holds the new image"
expect_state "$modern" "flash closed" "the update closes the flash"
tm send-keys -t up x
expect_gone up "Firmware update completed." "a key closes the completion"
expect_screen up "Controller Settings" "back in the Configure Controller menu"
# Back to the list, no to the quit question: the list is read again.
back_to_list up
tm send-keys -t up Escape
expect_screen up "Do you really want to quit ? (Y/N)" "the quit question"
tm send-keys -t up n
expect_screen up "2.41" "the rescanned list shows the new firmware"
expect_absent up "2.40.07" "the old firmware is gone from the list"
expect_state "$modern" "firmware 2.41.00" "the controller runs the new version"
quit_yes up
tm kill-session -t up

# Every configuration mode the console announced to the driver was ended.
no_mode_left() {  # state what
    if emu "$1" show | grep -F "configuration modes:" | grep -qvF "active: none"; then
        echo "FAIL: $2: a configuration mode stays announced"
        failures=$((failures + 1))
    fi
}
# The update's end as the emulator sees it: no lock, no configuration mode
# left announced, the flash closed and still holding the old image.
expect_untouched() {  # state what
    expect_state "$1" "flash firmware: image 2.40.07" "$2: the flash keeps the old image"
    expect_state "$1" "flash closed" "$2: the flash is closed"
    expect_no_state "$1" "locks: configuration held" "$2: the configuration lock is released"
    no_mode_left "$1" "$2"
}
leave_menu() {  # session
    back_to_list "$1"
    quit_yes "$1"
    tm kill-session -t "$1"
}

# --- no to the programming question ------------------------------------------
s=$(preset modern)
dir=$(image_dir "$s" 0 --version 2.41)
open_update no "$s" "$dir"
expect_screen no " Select Firmware File " "the file list"
tm send-keys -t no Enter
expect_screen no "Do you really want to update the firmware ? (Y/N)" "the programming question"
tm send-keys -t no n
expect_gone no "Do you really want to update" "no closes the question"
expect_absent no "Firmware update completed." "no completion after no"
expect_screen no "Controller Settings" "back in the Configure Controller menu"
expect_untouched "$s" "no to the question"
leave_menu no

# --- refusals: the message, the list kept, nothing touched -------------------
# Each case: preset, what the control program changes, the image's options,
# console keywords, the message shown.
while IFS='|' read -r name change options keywords message; do
    s=$(preset modern)
    [[ -n $change ]] && emu "$s" set 0 $change >/dev/null
    # shellcheck disable=SC2086
    dir=$(image_dir "$s" 0 $options)
    # shellcheck disable=SC2086
    open_update ref "$s" "$dir" $keywords
    expect_screen ref " Select Firmware File " "$name: the file list"
    tm send-keys -t ref Enter
    expect_screen ref "$message" "$name: the refusal"
    tm send-keys -t ref x
    expect_gone ref "$message" "$name: a key closes the refusal"
    expect_screen ref " Select Firmware File " "$name: back in the file list"
    expect_absent ref "Do you really want to update" "$name: no programming question"
    expect_untouched "$s" "$name"
    leave_menu ref
done <<'CASES'
downgrade past x.33|firmware=2.33.00|--version 2.32||Firmware downgrade to Firmware version x.33 or less not allowed.
a VJ/VQ board past x.31|board-id=0x24|--version 2.41||Firmware upgrade from KRX6xxxVJ/VQ controllers
an old build before x.33|firmware=2.30.00 build=0x49|--version 2.33||version x.28.06-x04A or greater.
a cluster board at x.29|firmware=2.29.00|--version 2.41||Cluster Firmware Updates to versions > x.28
an image below the board's minimum|minimum-update=0x2A0000|--version 2.41 --build 3||Controller requires Firmware version 2.42.00 or later.
an image of a level the console does not know||--version 2.43||This utility supports updating Firmware with versions up to 2.42.xx.
a cache below 8 MB|cache-mb=4|--version 2.41||You need at least 8MB Cache-RAM on the controller
CASES

# The same old build is let through in administrator mode, and a VJ board with VJUPGRADE.
for k in "firmware=2.30.00 build=0x49|--version 2.33|-ZORADMIN" "board-id=0x24|--version 2.41|-VJUPGRADE"; do
    IFS='|' read -r change options keyword <<<"$k"
    s=$(preset modern)
    # shellcheck disable=SC2086
    emu "$s" set 0 $change >/dev/null
    # shellcheck disable=SC2086
    dir=$(image_dir "$s" 0 $options)
    open_update key "$s" "$dir" "$keyword"
    expect_screen key " Select Firmware File " "$keyword: the file list"
    tm send-keys -t key Enter
    expect_screen key "Do you really want to update the firmware ? (Y/N)" "$keyword lets the image through"
    tm send-keys -t key n
    leave_menu key
done

# --- no image in the folder, and an empty folder name -------------------------
s=$(preset modern)
dir=$(image_dir "$s" 0 --name OTHER.001)
open_update none "$s" "$dir"
expect_screen none "No valid firmware file found !" "a folder without a matching name"
tm send-keys -t none x
expect_screen none "Controller Settings" "back in the Configure Controller menu"
leave_menu none

# --- an image whose checksum does not hold: the preparation refuses it ------
s=$(preset modern)
dir=$(image_dir "$s" 0 --version 2.41 --bad-checksum)
open_update sum "$s" "$dir"
expect_screen sum " Select Firmware File " "the file list"
tm send-keys -t sum Enter
expect_screen sum "Error: Checksum error occurred !" "the preparation's error display"
# The question would come while the file list still shows: once the list
# has closed, the key was read and the update has ended.
tm send-keys -t sum x
expect_gone sum " Select Firmware File " "the update ends"
expect_absent sum "Do you really want to update" "no programming question"
expect_screen sum "Controller Settings" "back in the Configure Controller menu"
expect_untouched "$s" "a bad checksum"
leave_menu sum

# --- faults of each step: the error display, the lock released, the flash closed
while IFS='|' read -r name world opcode asked version old; do
    s=$(preset "$world")
    dir=$(image_dir "$s" 0 --version "$version")
    open_update flt "$s" "$dir"
    expect_screen flt " Select Firmware File " "$name: the file list"
    emu "$s" fault add --ioctl 0x4A00 --opcode "$opcode" --status 6 >/dev/null
    tm send-keys -t flt Enter
    if [[ $asked == yes ]]; then
        expect_screen flt "Do you really want to update the firmware ? (Y/N)" "$name: the programming question"
        tm send-keys -t flt y
    fi
    expect_screen flt "Error: Controller returned error code" "$name: the error display"
    tm send-keys -t flt x
    expect_gone flt "Controller returned error code" "$name: the error display closes"
    expect_absent flt "Firmware update completed." "$name: no completion"
    emu "$s" fault clear >/dev/null
    expect_state "$s" "flash closed" "$name: the flash is closed"
    expect_no_state "$s" "locks: configuration held" "$name: the configuration lock is released"
    no_mode_left "$s" "$name"
    expect_state "$s" "firmware $old" "$name: the controller keeps its firmware"
    leave_menu flt
done <<'CASES'
the lock|modern|0x0C|no|2.41|2.40.07
the flash's opening|modern|0x44|no|2.41|2.40.07
the read of the flash's header|modern|0x40|yes|2.41|2.40.07
the erase|modern|0x4C|yes|2.41|2.40.07
a write|modern|0x41|yes|2.41|2.40.07
the old protocol's commit|legacy|0x47|yes|1.20|1.18.03
CASES

# A flash held by another session is taken over once.
s=$(preset modern)
dir=$(image_dir "$s" 0 --version 2.41)
open_update busy "$s" "$dir"
expect_screen busy " Select Firmware File " "the file list"
emu "$s" fault add --ioctl 0x4A00 --opcode 0x44 --status 0xFFF8 --once >/dev/null
tm send-keys -t busy Enter
expect_screen busy "Do you really want to update the firmware ? (Y/N)" "a busy flash is taken over"
tm send-keys -t busy y
expect_screen busy "Firmware update completed." "the update after the take-over"
tm send-keys -t busy x
expect_state "$s" "flash firmware: image 2.41.00" "the flash holds the new image"
leave_menu busy

# --- the old-firmware question leads to the update ----------------------------
gate=$(preset gate)
dir=$(image_dir "$gate" 0 --version 2.33)
start g 80 25 "$gate" "$console"
expect_screen g "Select Controller" "the controller list"
tm send-keys -t g Enter
expect_screen g "Do you want to upgrade the Firmware now? (Y/N)" "the old-firmware question"
tm send-keys -t g y
expect_screen g "Path: " "yes opens the firmware update"
tm send-keys -t g -l "$dir"
tm send-keys -t g Enter
expect_screen g "KRX_VJFW.001" "the gate controller's image"
tm send-keys -t g Enter
expect_screen g "Do you really want to update the firmware ? (Y/N)" "the programming question"
tm send-keys -t g y
expect_screen g "Firmware update completed." "the gate controller is updated"
tm send-keys -t g x
expect_screen g "Select Controller" "back in the controller list"
expect_state "$gate" "firmware 2.33.00" "the gate controller runs 2.33"
tm send-keys -t g Enter
expect_screen g "Express Setup" "2.33 opens the main menu"
leave_menu g

# --- the default world's controller finds its image by its own pattern -------
s=$(preset default)
dir=$(image_dir "$s" 0)
open_update def "$s" "$dir"
expect_screen def "KRX_VJFW.001" "the default controller's image is listed"
escape_from def " Select Firmware File " "Escape leaves the file list"
expect_state "$s" "flash closed" "the search leaves the flash closed"
leave_menu def

# --- legacy: the old flash protocol -------------------------------------------
legacy=$(preset legacy)
dir=$(image_dir "$legacy" 0 --version 1.20)
open_update old "$legacy" "$dir"
expect_screen old " Select Firmware File " "the legacy file list"
tm send-keys -t old Enter
expect_screen old "Do you really want to update the firmware ? (Y/N)" "the programming question"
tm send-keys -t old y
expect_screen old "Firmware update completed." "the legacy controller is updated"
tm send-keys -t old x
expect_state "$legacy" "firmware 1.20.00" "the legacy controller runs 1.20"
expect_state "$legacy" "flash closed" "the legacy flash is closed"
leave_menu old

terminal_done
