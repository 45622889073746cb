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
    expect_screen "$session" "Express Setup" "the main menu"
    tm send-keys -t "$session" F4
    expect_screen "$session" "Advanced Setup" "the Advanced main menu"
    tm send-keys -t "$session" c
    expect_screen "$session" "Controller Settings" "the Configure Controller menu"
    tm send-keys -t "$session" f
    expect_screen "$session" "Path: " "the directory question"
    tm send-keys -t "$session" -l "$dir"
    tm send-keys -t "$session" Enter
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
for _ in 1 2 3; do
    screen_of up | grep -qF "Select Controller" && break
    tm send-keys -t up Escape
    wait_for up "Select Controller" 2
done
tm send-keys -t up Escape
expect_screen up "Do you really want to quit ? (Y/N)" "the quit question"
tm send-keys -t up n
expect_screen up "2.41" "the rescanned list shows the new firmware"
expect_absent up "2.40.07" "the old firmware is gone from the list"
expect_state "$modern" "firmware 2.41.00" "the controller runs the new version"
quit_yes up

terminal_done
