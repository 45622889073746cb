#!/usr/bin/env bash
# The expansion of array drives in a real terminal on the emulated
# controller in strict mode, with the emulator's clock moved on by the test:
# a RAID-0 array migrated to RAID-5 in two passes and renamed, the free
# space of an array's members taken without a progress window, and an array
# grown by new disks. The screen and the emulator's state are checked.
set -u
console=$(realpath "${1:?usage: adrive_expand_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: adrive_expand_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

list_title="Select Array Drive"
pass_seconds=95

open_expand_menu() {  # session line
    open_drive_menu "$1" "$2"
    tm send-keys -t "$1" x
    expect_screen "$1" "Use free Logical Drive space" "the expand menu"
}

state=$(strict_preset maintenance)
start expand 80 25 "$state" "$console"
open_advanced expand 0 a "$list_title" || fail "the array drive list did not open" expand

# --- RAID-0 to RAID-5: one disk more, two passes, the new name --------------
open_expand_menu expand 1
tm send-keys -t expand c
expect_screen expand "RAID 5" "the RAID levels"
tm send-keys -t expand Down Enter
expect_screen expand "Select Drive to be added" "the drive for the parity"
tm send-keys -t expand Enter
expect_screen expand "the selected Array Drive ? (Y/N)" "the question of the migration"
tm send-keys -t expand y
expect_screen expand "Progress Information Pass 1/2" "the first pass"
expect_absent expand "Press ESC to quit" "no footer in the first pass"
expect_state "$state" "array drive 3: RAID-0 ready, members 3 4 5" "the new drive joined for the first pass"
emu "$state" clock advance "$pass_seconds" >/dev/null
expect_screen expand "Progress Information Pass 2/2" "the second pass"
expect_screen expand "Press ESC to quit" "the footer of the last pass"
expect_state "$state" "array drive 3: RAID-4" "the first pass made RAID-4"
emu "$state" clock advance "$pass_seconds" >/dev/null
expect_screen expand "$list_title" "the list after the migration"
expect_screen expand "3   RAID5    ready" "the array is named after its new level"
expect_state "$state" "array drive 3: RAID-5 ready, members 3 4 5" "the array is RAID-5"
expect_state "$state" "\"RAID5\"" "the name the controller holds"

# --- The free space of the members, without a window -------------------------
open_expand_menu expand 2
tm send-keys -t expand u
expect_screen expand "the selected Array Drive ? (Y/N)" "the question of the free space"
tm send-keys -t expand y
expect_screen expand "merge the" "the resizing hint"
tm send-keys -t expand x
expect_screen expand "$list_title" "the list after the free space, no window"
expect_state "$state" "array drive 6: RAID-5 ready, members 6 7 8, hot fix -, 140013 MB" "the array takes its members' space"
expect_state "$state" "host drive 14: on drive 6 from sector 143374000, 70006 MB" "a host drive covers the new space"

# --- New disks ---------------------------------------------------------------
open_expand_menu expand 0
tm send-keys -t expand a
expect_screen expand "SPACE: Select/deselect drive, ENTER: End selection" "the free disks"
tm send-keys -t expand Space
expect_screen expand "* SCSI-C 1" "the disk is marked"
tm send-keys -t expand Enter
expect_screen expand "the selected Array Drive ? (Y/N)" "the question of the new disk"
tm send-keys -t expand y
expect_screen expand "merge the" "the resizing hint before the new disk"
tm send-keys -t expand x
expect_screen expand "Progress Information Pass 1/1" "one pass for new disks"
expect_screen expand "Press ESC to quit" "the footer of the only pass"
emu "$state" clock advance "$pass_seconds" >/dev/null
expect_screen expand "$list_title" "the list after the new disk"
expect_state "$state" "array drive 0: RAID-5 ready, members 0 1 2 15" "the disk is a member"

terminal_done
