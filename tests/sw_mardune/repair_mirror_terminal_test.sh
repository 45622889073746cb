#!/usr/bin/env bash
# Repair Array Drives on the degraded world's mirror that lost a component,
# in a real terminal (a private tmux server) with the strict maintenance
# mode on: by hot plug at the lost disk's place (a disk too small first,
# then the retry), and from a free disk when the controller cannot tell
# which disk was lost, and a refused link that leaves the repair's
# enclosure lock held until the repair ends; each checked on the screen and
# in the emulator's state afterwards.
set -u
console=$(realpath "${1:?usage: repair_mirror_terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: repair_mirror_terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

mirror_line=2  # the FAIL lines: arrays 0 and 6, then the mirror 13
big_disk=(--capacity 143500000 --vendor TALLIS --product TL7300UW)

# The mirror's repair while its member-disk list cannot be read: "M5053",
# then the one free disk that holds the mirror's 70006 MB (146 GB; the
# 36 GB one at 9 does not), and yes to "M3008".
repair_from_free_disk() {  # session state
    emu "$2" fault add --ioctl 0x4A00 --opcode 0x6F --status 6 --once >/dev/null
    goto_line "$1" $mirror_line
    tm send-keys -t "$1" Enter
    expect_screen "$1" "Missing Disk could not be identified." "M5053"
    tm send-keys -t "$1" x
    expect_screen "$1" "Select Drive to be added" "the candidates"
    expect_screen "$1" " Disk   SCSI-C 10  MERIDIAN" "the disk that fits"
    expect_absent "$1" "SCSI-C 9 " "the disk too small"
    tm send-keys -t "$1" Enter
    expect_screen "$1" "Do you want to add the drive to the array ? (Y/N)" "M3008"
    tm send-keys -t "$1" y
}

# --- By hot plug: a disk too small, taken out, then one that fits ---------------------
plug=$(strict_preset degraded)
start plug 80 25 "$plug" "$console"
if open_repair plug " 3 Array Drives in FAIL state"; then
    expect_screen plug " 13  MIRROR    RAID-1   fail" "the mirror by its head name"
    goto_line plug $mirror_line
    tm send-keys -t plug Enter
    # The lost disk is out: the controller knows only its place.
    expect_screen plug "The Physical Disk at channel SCSI-C, ID 1 failed." "M3035"
    tm send-keys -t plug y
    expect_screen plug "Plug in the new disk at channel SCSI-C, ID 1." "M2015"
    emu "$plug" plug 0 2 1 >/dev/null
    tm send-keys -t plug y
    expect_screen plug "You plugged in the disk KESTREL KS3607LW , ID 1 at channel SCSI-C." "M2026"
    tm send-keys -t plug y
    expect_screen plug "Sorry: The capacity of the" "M5025"
    tm send-keys -t plug x
    expect_screen plug "Hot plug failed.  Do you want to retry the hot plug? (Y/N)" "M3112"
    expect_no_state "$plug" "logical drive 20:" "the small disk's drive is removed again"
    expect_state "$plug" "mirror drive 13: degraded, components 13 14" "the mirror is as it was"
    expect_state "$plug" "hot plug idle" "no hot plug runs while the operator decides"
    # The small disk comes out before the retry, the fitting one goes in.
    emu "$plug" pull 0 2 1 >/dev/null
    tm send-keys -t plug y
    expect_screen plug "Plug in the new disk at channel SCSI-C, ID 1." "M2015 of the retry"
    emu "$plug" plug 0 2 1 "${big_disk[@]}" >/dev/null
    tm send-keys -t plug y
    expect_screen plug "You plugged in the disk TALLIS  TL7300UW , ID 1 at channel SCSI-C." "M2026 of the retry"
    tm send-keys -t plug y
    expect_screen plug "Select Drive to repair" "the list after the repair"
    expect_gone plug " 13  MIRROR    RAID-1   fail" "the mirror left the FAIL lines"
    expect_state "$plug" "mirror drive 13: build, components 13 20," "the mirror copies onto the new drive"
    expect_state "$plug" "components 13:valid 20:building" "the new component builds"
    expect_state "$plug" "logical drive 20: disk ready, disks 2:1, 70068 MB \"PD_C001\"" "the new drive by its hot-plug name"
    expect_no_state "$plug" "logical drive 14:" "the lost component is dropped"
    expect_no_state "$plug" "enclosure held" "the lock ends with the repair"
    expect_state "$plug" "host drive 13: on drive 13" "the mirror's host drive stays"
    expect_state "$plug" "mirror-build on controller 0 object 13, 0% (0 of 120 s)" "the copy starts"
    emu "$plug" clock advance 60 >/dev/null
    expect_state "$plug" "mirror-build on controller 0 object 13, 50% (60 of 120 s)" "the copy goes on with time"
    cancel_repair plug
    leave_and_quit plug
fi

# --- From a free disk: the member-disk list cannot be read ------------------------------
free=$(strict_preset degraded)
start free 80 25 "$free" "$console"
if open_repair free " 3 Array Drives in FAIL state"; then
    expect_screen free " 13  MIRROR    RAID-1   fail" "the mirror"
    repair_from_free_disk free "$free"
    expect_screen free "Select Drive to repair" "the list after the repair"
    expect_gone free " 13  MIRROR    RAID-1   fail" "the mirror left the FAIL lines"
    expect_state "$free" "components 13:valid 20:building" "the mirror copies onto the free disk's drive"
    expect_state "$free" "logical drive 20: disk ready, disks 2:10," "the free disk's new drive"
    expect_no_state "$free" "logical drive 14:" "the lost component is dropped"
    cancel_repair free
    leave_and_quit free
fi

# --- The link refused after the new drive was made: the repair's lock outlives the inner one --
held=$(strict_preset degraded)
start held 80 25 "$held" "$console"
if open_repair held " 3 Array Drives in FAIL state"; then
    expect_screen held " 13  MIRROR    RAID-1   fail" "the mirror"
    emu "$held" fault add --ioctl 0x4A00 --opcode 0x10 --status 6 --once >/dev/null
    repair_from_free_disk held "$held"
    expect_screen held "0x0006 (REASSIGN FAILURE)" "the refused link"
    # The mirror's own lock around the link has ended; the repair's still holds.
    expect_state "$held" "enclosure held" "the lock of the repair outlives the inner one"
    tm send-keys -t held x
    expect_screen held "Select Drive to repair" "the list after the refusal"
    expect_no_state "$held" "enclosure held" "the lock ends with the repair"
    # What was done stays done: the lost component dropped, the new drive free.
    expect_state "$held" "logical drive 20: disk ready, disks 2:10," "the new drive stays"
    expect_no_state "$held" "logical drive 14:" "the lost component is dropped"
    cancel_repair held
    leave_and_quit held
fi

terminal_done
