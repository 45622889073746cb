#!/usr/bin/env bash
# Repair Array Drives in a real terminal (a private tmux server) with the
# strict maintenance mode on: a world without trouble, one that only builds,
# the degraded world (a failed RAID-5 member replaced by hot plug and
# rebuilt, drives in ERROR state, the alarm key, the patch key, the
# cancel question) and a missing dedicated hot fix drive replaced from a free
# disk; each checked on the screen and in the emulator's state afterwards.
set -u
console=$(realpath "${1:?usage: repair_terminal_test.sh <mardune> <rqdxemu>}")
emulator=$(realpath "${2:?usage: repair_terminal_test.sh <mardune> <rqdxemu>}")
source "$(dirname "${BASH_SOURCE[0]}")/../terminal_helpers.sh"
terminal_setup root

# --- Nothing to repair: the summary, "M5043", nothing changes ---------------------
calm=$(strict_preset default)
before=$(drives_of "$calm")
start calm 80 25 "$calm" "$console"
if wait_for calm "Select Controller"; then
    tm send-keys -t calm Enter
    expect_screen calm "Express Setup" "the Express menu"
    tm send-keys -t calm r
    expect_screen calm "Array Drives installed" "the summary from the Express menu"
    expect_screen calm " 0 Array Drives in FAIL state" "no drive fails"
    expect_screen calm " 0 missing Private HotFix Drives" "no hot fix is missing"
    tm send-keys -t calm x
    expect_screen calm "All Array Drives are ok." "M5043"
    expect_screen calm "No Array Drive to be repaired." "M5043's second line"
    tm send-keys -t calm x
    expect_gone calm "All Array Drives are ok." "the screen ends"
    expect_absent calm "Select Drive to repair" "no repair list"
    leave_and_quit calm
fi
[ "$before" = "$(drives_of "$calm")" ] || { echo "FAIL: the ready world changed"; failures=$((failures + 1)); }

# --- Only building drives: "M5044" with their number -------------------------------
build=$(strict_preset building)
start build 80 25 "$build" "$console"
if open_repair build " 2 Array Drives in BUILD state"; then
    expect_screen build "2 Drive(s) are in Build/Rebuild process." "M5044 counts the array and the mirror"
    tm send-keys -t build x
    expect_gone build "Build/Rebuild process" "the screen ends"
    leave_and_quit build
fi

# --- The degraded world: the list, the alarm, ERROR lines, the cancel question ------
sick=$(strict_preset degraded)
start sick 80 25 "$sick" "$console"
if open_repair sick " 7 Array Drives installed" " 3 Array Drives in FAIL state" " 1 Array Drives in ERROR state" \
    " 1 Array Drives in BUILD state" " 1 Array Drives in REBUILD state" " 1 missing Private HotFix Drives"; then
    expect_screen sick "Select Drive to repair" "the repair list"
    expect_screen sick "  0  RAID5     RAID-5   fail" "the failed array"
    expect_screen sick " 13  MIRROR    RAID-1   fail" "the mirror by its head name"
    expect_screen sick "  3  RAID5     RAID-5   error" "the ERROR line"
    expect_screen sick "  9  RAID5     RAID-5   missing HotFix" "the missing hot fix line"
    expect_screen sick "F4: Disable Alarm" "the alarm footer"
    tm send-keys -t sick F4
    expect_gone sick "F4: Disable Alarm" "F4 ends the alarm"
    expect_state "$sick" "alarm off" "F4 switched the alarm off"
    # An ERROR line: Enter tells it cannot be repaired, F14 offers the patch.
    goto_line sick 3
    tm send-keys -t sick Enter
    expect_screen sick "Drive in ERROR state cannot be repaired automatically!" "M5056"
    tm send-keys -t sick x
    expect_screen sick "Select Drive to repair" "the list after M5056"
    # F14 (Shift+F2 on this terminal) is the patch key, never a choice of
    # the line: it tests the patch by reading the members' disks, and with
    # two of them failed there is nothing to patch. The Enter behind it
    # reaches the list only when no question came between.
    emu "$sick" trace clear >/dev/null
    emu "$sick" trace on >/dev/null
    tm send-keys -t sick S-F2
    expect_sent "$sick" 0x20000027 "F14 reads the members' disks"
    tm send-keys -t sick Enter
    expect_screen sick "Drive in ERROR state cannot be repaired automatically!" "the key after F14 reaches the list"
    expect_absent sick "It is possible to patch" "no patch for an array that lost two members"
    emu "$sick" trace off >/dev/null
    tm send-keys -t sick x
    expect_screen sick "  3  RAID5     RAID-5   error" "the list after F14"
    expect_state "$sick" "array drive 3: RAID-5 error" "the array is still in error"
    # The hot fix line while drives fail.
    goto_line sick 4
    tm send-keys -t sick Enter
    expect_screen sick "Before you can repair missing Hot Fix Drives" "M5061"
    tm send-keys -t sick x
    expect_screen sick "Select Drive to repair" "the list after M5061"
    # Escape with failed drives asks; no goes on, yes ends.
    tm send-keys -t sick Escape
    expect_screen sick "Do you really want to cancel repairing? (Y/N)" "M3032"
    tm send-keys -t sick n
    expect_screen sick "  0  RAID5     RAID-5   fail" "no keeps the list"
    tm send-keys -t sick Escape
    expect_screen sick "Do you really want to cancel repairing? (Y/N)" "M3032 again"
    tm send-keys -t sick y
    expect_gone sick "Select Drive to repair" "yes ends the screen"
    expect_screen sick "Advanced Setup" "back in the main menu"
    leave_and_quit sick
fi
expect_state "$sick" "array drive 0: RAID-5 fail" "nothing repaired"

# --- A failed RAID-5 member replaced through hot plug and rebuilt --------------------
swap=$(strict_preset degraded)
start swap 80 25 "$swap" "$console"
if open_repair swap " 3 Array Drives in FAIL state"; then
    expect_screen swap "  0  RAID5     RAID-5   fail" "the failed array"
    tm send-keys -t swap Enter
    expect_screen swap "Physical Disk KESTREL" "M3033 names the disk"
    expect_screen swap "at channel SCSI-A, ID 1," "M3033 tells its place"
    expect_screen swap "which belongs to Logical Drive 1" "M3033 tells its drive"
    tm send-keys -t swap y
    expect_screen swap "Please plug in a disk at the same channel with the same ID." "the hot plug asks for the disk"
    expect_state "$swap" "enclosure held" "the enclosure lock is held"
    emu "$swap" pull 0 0 1 >/dev/null
    emu "$swap" plug 0 0 1 >/dev/null
    tm send-keys -t swap x
    expect_screen swap "Do you want to add this disk to the Array? (Y/N)" "the plugged disk"
    tm send-keys -t swap y
    expect_screen swap "Select Drive to repair" "the list again"
    expect_gone swap "  0  RAID5     RAID-5   fail" "the array left the FAIL lines"
    expect_state "$swap" "array drive 0: RAID-5 rebuild" "the array rebuilds"
    expect_state "$swap" "logical drive 1: disk ready, disks 0:1, 34732 MB \"PD_A001\"" "the new member"
    expect_no_state "$swap" "enclosure held" "the lock is released after the repair"
    progress() { emu "$swap" show | sed -n 's/.*array-rebuild on controller 0 object 0, \([0-9]*\)%.*/\1/p'; }
    first=$(progress)
    emu "$swap" clock advance 900 >/dev/null
    second=$(progress)
    [[ -n $first && -n $second && $second -gt $first ]] ||
        { echo "FAIL: the rebuild does not progress ($first% to $second%)"; failures=$((failures + 1)); }
    tm send-keys -t swap Escape
    expect_screen swap "Do you really want to cancel repairing? (Y/N)" "FAIL lines remain"
    tm send-keys -t swap y
    leave_and_quit swap
fi

# --- A missing dedicated hot fix drive replaced from a free disk ----------------------
spare=$(strict_preset hotfix)
start spare 80 25 "$spare" "$console"
if open_repair spare " 1 missing Private HotFix Drives"; then
    expect_screen spare "  0  RAID5     RAID-5   missing HotFix" "the missing hot fix line"
    tm send-keys -t spare Enter
    expect_screen spare "Array Drive 'RAID5' is missing Hot Fix Drive 3." "M3104"
    tm send-keys -t spare y
    expect_screen spare "Select Drive to be added" "the free disks"
    expect_screen spare " Disk   SCSI-A 4   TALLIS" "a free disk"
    tm send-keys -t spare Enter
    expect_screen spare "Do you want to add the drive to the array ? (Y/N)" "M3008"
    tm send-keys -t spare y
    expect_gone spare "Select Drive to repair" "nothing left to repair: the screen ends"
    expect_screen spare "Advanced Setup" "back in the main menu"
    expect_state "$spare" "hot fix 7:ok" "the new hot fix drive"
    expect_no_state "$spare" "logical drive 3:" "the missing hot fix is removed"
    expect_state "$spare" "alarm off" "the alarm ends with the last repair"
    expect_no_state "$spare" "enclosure held" "the lock is released"
    tm send-keys -t spare r
    expect_screen spare " 0 missing Private HotFix Drives" "the summary counts none"
    tm send-keys -t spare x
    expect_screen spare "All Array Drives are ok." "M5043 afterwards"
    tm send-keys -t spare x
    leave_and_quit spare
fi

# --- A refused removal of the missing hot fix: the lock is held until the repair ends --
held=$(strict_preset hotfix)
emu "$held" fault add --ioctl 0x4A00 --opcode 0x10000016 --status 6 --once >/dev/null
start held 80 25 "$held" "$console"
if open_repair held " 1 missing Private HotFix Drives"; then
    tm send-keys -t held Enter
    expect_screen held "Array Drive 'RAID5' is missing Hot Fix Drive 3." "M3104"
    tm send-keys -t held y
    expect_screen held "Select Drive to be added" "the free disks"
    tm send-keys -t held Enter
    expect_screen held "Do you want to add the drive to the array ? (Y/N)" "M3008"
    tm send-keys -t held y
    expect_screen held "Error:" "the refused removal"
    # The new hot fix drive is in, its own lock was ended: the repair's still holds.
    expect_state "$held" "hot fix 3:missing" "the missing drive stays"
    expect_state "$held" "enclosure held" "the lock of the repair outlives the inner one"
    tm send-keys -t held x
    expect_screen held "Select Drive to repair" "the drive is still listed"
    expect_no_state "$held" "enclosure held" "the lock ends with the repair"
    tm send-keys -t held Escape
    expect_screen held "Do you really want to cancel repairing? (Y/N)" "M3032"
    tm send-keys -t held y
    leave_and_quit held
fi

terminal_done
